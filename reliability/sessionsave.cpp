// One Save as the window runs it, for `make crash-states` to record: an
// editing session reloads FILE, the operator selects LEVEL, types XP into the
// XP Level box and presses Enter, then clicks Save file (the history kept as
// the window keeps it by default).
//
//   lxe_sessionsave FILE LEVEL XP
//
// Exit status 0 when the save reported success, 1 with the session's message
// on standard error otherwise, 2 for wrong arguments.

#include "editsession.h"
#include "numbertext.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lxe_sessionsave FILE LEVEL XP\n");
        return 2;
    }
    const std::string file = argv[1];
    const int level = std::atoi(argv[2]);
    lxe::editor::EditSession session('.');
    if (const auto loaded = session.reload(file); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
        return 1;
    }
    // The list's rows start at level 1; the boxes hold what the load gave them.
    const int row = level - 1;
    const lxe::editor::BoxTexts boxes{lxe::formatNumber(session.levelMaxNumber(), '.'),
                                      lxe::formatNumber(session.indexNumber(), '.')};
    if (const auto stored = session.store(row, argv[3], boxes); !stored) {
        std::fprintf(stderr, "%s\n", stored.error().message.c_str());
        return 1;
    }
    const auto saved = session.save();
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
        return 1;
    }
    std::printf("%s: saved, old file kept as %s\n", saved.value().file.c_str(),
                saved.value().backup.c_str());
    return 0;
}
