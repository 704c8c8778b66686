#pragma once

#include "languagewords.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Form1 as designed: its client area, every control with its place, tab
// index, font, alignment and design text, and its menus; one description
// from which every front end builds its window.
namespace lxe::formlayout {

// Places and sizes are whole pixels (15 twips each), from the top-left
// corner of the container's client area.
inline constexpr int kTwipsPerPixel = 15;

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
    bool operator==(const Box&) const = default;
};

inline constexpr int kClientWidth = 470;
inline constexpr int kClientHeight = 352;

// The face of every control. A front end where it is not to be had shows a
// plain sans-serif face of the same sizes and weights instead.
inline constexpr std::string_view kDesignFace = "MS Sans Serif";

struct Font {
    std::string_view face = kDesignFace;
    double pointSize = 8.25;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// The window's font, which every control has unless it says otherwise.
inline constexpr Font kDefaultFont{};
inline constexpr Font kBoldFont{kDesignFace, 8.25, true};
inline constexpr Font kTitleFont{kDesignFace, 13.5, true};

// Labels, on the window and on the panel alike, have a transparent background
// (the picture behind shows through), no border, and their text in the
// system colour for highlighted text.
enum class ControlKind { Label, PictureBox, ListBox, CommandButton, TextBox };

// The index of the system colour of highlighted text, the labels' text colour.
inline constexpr int kLabelTextColourIndex = 14;

// Where a control sits: on the window, or on the level editor panel.
enum class Container { Form1, Picture1 };

// How a caption or a box's text lies in its box; vertically it is centred.
enum class Alignment { Left, Centre };

struct ControlDesign {
    std::string_view name = {};
    int index = -1; // the member of a control array (Label5, Command2), else -1
    ControlKind kind = ControlKind::Label;
    Container container = Container::Form1;
    Box box;
    int tabIndex = 0;
    Font font = kDefaultFont;
    Alignment alignment = Alignment::Left;
    std::string_view designText = {};
    // Carries the multiplier warning as its tool tip.
    bool warns = false;
};

// The window's caption as designed; the start-up replaces it before the
// window shows, with the version after kStartupCaptionPrefix.
inline constexpr std::string_view kDesignCaption = "Norvane - Server Editor";
inline constexpr std::string_view kStartupCaptionPrefix = "Norvane - Server Editor v";

// The design's kinds of control, with the settings they share.
namespace design {

constexpr ControlDesign placed(std::string_view name, int index, ControlKind kind,
                               Container container, Box box, int tabIndex) {
    ControlDesign control;
    control.name = name;
    control.index = index;
    control.kind = kind;
    control.container = container;
    control.box = box;
    control.tabIndex = tabIndex;
    return control;
}

// A label, or a button, with its text centred.
constexpr ControlDesign captioned(ControlDesign control, Font font, std::string_view text) {
    control.font = font;
    control.alignment = Alignment::Centre;
    control.designText = text;
    return control;
}

// The two labels acting as a menu bar, at the window's top-left corner.
constexpr ControlDesign menuBarLabel(int index, Box box, int tabIndex, std::string_view text) {
    return captioned(placed("Label5", index, ControlKind::Label, Container::Form1, box, tabIndex),
                     kBoldFont, text);
}

constexpr ControlDesign panelLabel(std::string_view name, Box box, int tabIndex, Font font,
                                   std::string_view text) {
    return captioned(placed(name, -1, ControlKind::Label, Container::Picture1, box, tabIndex), font,
                     text);
}

constexpr ControlDesign button(std::string_view name, Box box, int tabIndex,
                               std::string_view text) {
    return captioned(
        placed(name, -1, ControlKind::CommandButton, Container::Picture1, box, tabIndex),
        kDefaultFont, text);
}

// Command2(0..3), the spin buttons beside Text1 and Text2.
constexpr ControlDesign spinButton(int index, Box box, int tabIndex, std::string_view text,
                                   bool warns = false) {
    ControlDesign control = button("Command2", box, tabIndex, text);
    control.index = index;
    control.font = kBoldFont;
    control.warns = warns;
    return control;
}

constexpr ControlDesign textBox(std::string_view name, Box box, int tabIndex, Alignment alignment,
                                std::string_view text, bool warns = false) {
    ControlDesign control =
        placed(name, -1, ControlKind::TextBox, Container::Picture1, box, tabIndex);
    control.alignment = alignment;
    control.designText = text;
    control.warns = warns;
    return control;
}

} // namespace design

// The controls, the window's first, then the panel's from top to bottom. The
// design's texts are French, but Label1's, which mixes in English words.
inline constexpr std::array<ControlDesign, 17> kControls{
    design::menuBarLabel(0, {0, 2, 70, 13}, 15, "Edition"),
    design::menuBarLabel(1, {71, 2, 70, 13}, 16, kFrenchWords.label5Tools),
    design::placed("Picture1", -1, ControlKind::PictureBox, Container::Form1, {0, 17, 470, 335}, 0),
    design::placed("List1", -1, ControlKind::ListBox, Container::Picture1, {71, 8, 217, 264}, 6),
    design::panelLabel("Label2", {297, 10, 106, 13}, 5, kDefaultFont, kFrenchWords.label2),
    design::spinButton(0, {297, 27, 33, 20}, 3, "<"),
    design::textBox("Text1", {330, 27, 40, 20}, 2, Alignment::Centre, "50"),
    design::spinButton(1, {370, 27, 33, 20}, 4, ">"),
    design::panelLabel("Label3", {298, 62, 103, 13}, 7, kDefaultFont, kFrenchWords.label3),
    design::spinButton(3, {297, 80, 33, 20}, 9, "<", true),
    design::textBox("Text2", {330, 80, 40, 20}, 8, Alignment::Centre, "1", true),
    design::spinButton(2, {370, 80, 33, 20}, 10, ">", true),
    design::button("Command3", {305, 123, 91, 19}, 13, kFrenchWords.command3),
    design::button("Command4", {305, 153, 91, 19}, 14, kFrenchWords.command4),
    design::textBox("Text3", {151, 276, 137, 19}, 11, Alignment::Left, ""),
    design::panelLabel("Label4", {75, 279, 71, 13}, 12, kDefaultFont, kFrenchWords.label4),
    design::panelLabel("Label1", {5, 306, 460, 24}, 1, kTitleFont, "Level et XP Editeur"),
};

// The control of that name (and index, for a member of a control array).
consteval const ControlDesign& control(std::string_view name, int index = -1) {
    for (const ControlDesign& design : kControls) {
        if (design.name == name && design.index == index) {
            return design;
        }
    }
    // No constant: a name the layout lacks stops the build.
    throw "no such control";
}

// Whether the keyboard focus can rest on a control of this kind: labels and
// the panel pass it on.
constexpr bool takesFocus(ControlKind kind) {
    return kind == ControlKind::ListBox || kind == ControlKind::CommandButton ||
           kind == ControlKind::TextBox;
}

// The controls that take the focus, in the order Tab moves it: by tab index.
inline constexpr auto kFocusOrder = [] {
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const ControlDesign& design : kControls) {
            n += takesFocus(design.kind) ? 1 : 0;
        }
        return n;
    }();
    std::array<const ControlDesign*, count> order{};
    std::size_t next = 0;
    for (int tabIndex = 0; tabIndex < static_cast<int>(kControls.size()); ++tabIndex) {
        for (const ControlDesign& design : kControls) {
            if (design.tabIndex == tabIndex && takesFocus(design.kind)) {
                order[next++] = &design;
            }
        }
    }
    return order;
}();

// The menus, shown only as popups (their top-level items are hidden), in
// display order within each menu.
struct MenuItemDesign {
    std::string_view name = {};
    std::string_view parent; // empty for a top-level menu
    std::string_view designCaption;
};

inline constexpr std::array<MenuItemDesign, 7> kMenuItems{{
    {"Edit", "", "Edition"},
    {"Lng", "Edit", "Langue"},
    {"LngFr", "Lng", "Français"},
    {"LngEnu", "Lng", "English"},
    {"Quit", "Edit", "Bye..."},
    {"Tools", "", kFrenchWords.toolsMenu},
    {"Edit_LvlXP", "Tools", "Level et XP"},
}};

consteval std::string_view menuCaption(std::string_view name) {
    for (const MenuItemDesign& item : kMenuItems) {
        if (item.name == name) {
            return item.designCaption;
        }
    }
    throw "no such menu item";
}

// "<prefix><major>.<minor> r<revision>", each number as plain decimal text.
std::string versionedCaption(std::string_view prefix, int major, int minor, int revision);

namespace layout_check {

constexpr bool inside(const Box& inner, const Box& outer) {
    return inner.left >= 0 && inner.top >= 0 && inner.right() <= outer.width &&
           inner.bottom() <= outer.height;
}

constexpr bool overlap(const Box& a, const Box& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// Every tab index from 0 to 16 is used once; every control lies inside its
// container and apart from the others there.
constexpr bool sound() {
    const Box client{0, 0, kClientWidth, kClientHeight};
    const Box panel = control("Picture1").box;
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlDesign& a = kControls[i];
        if (!inside(a.box, a.container == Container::Form1 ? client : panel)) {
            return false;
        }
        for (std::size_t j = i + 1; j < kControls.size(); ++j) {
            const ControlDesign& b = kControls[j];
            if (a.tabIndex == b.tabIndex || (a.container == b.container && overlap(a.box, b.box))) {
                return false;
            }
        }
        if (a.tabIndex < 0 || a.tabIndex >= static_cast<int>(kControls.size())) {
            return false;
        }
    }
    return true;
}

} // namespace layout_check

static_assert(layout_check::sound(),
              "every control inside its container, apart from the others, with a tab index "
              "of its own");

} // namespace lxe::formlayout
