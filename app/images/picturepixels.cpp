// Decodes the window's picture at build time into the pixels the window shows
// as they are, so that the program needs no image plugin and decodes nothing
// when it starts. Writes a header with the picture's size and pixel format and
// a source file holding the pixels, 3 bytes each (QImage::Format_RGB888, red,
// green, blue whatever the byte order of the machine), each row padded to a
// multiple of 4 bytes as QImage lays rows out.
//
//   picture-pixels images/window.jpg OUT_FOLDER NAME
//
// writes OUT_FOLDER/NAME.h and OUT_FOLDER/NAME.cpp, with the pixels in
// lxe::app::NAME::kPixels.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <cstdio>

namespace {

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text) == text.size() && file.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: picture-pixels PICTURE OUT_FOLDER NAME\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QByteArray name = argv[3];
    const QImage picture = QImage(source).convertToFormat(QImage::Format_RGB888);
    if (picture.isNull()) {
        std::fprintf(stderr, "picture-pixels: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray width = QByteArray::number(picture.width());
    const QByteArray height = QByteArray::number(picture.height());
    const QByteArray bytesPerLine = QByteArray::number(picture.bytesPerLine());

    const QByteArray header =
        "// Made by picture-pixels from " + QFile::encodeName(source).split('/').last() +
        " at build time.\n#pragma once\n\n#include <QImage>\n\nnamespace lxe::app::" + name +
        " {\n\ninline constexpr int kWidth = " + width +
        ";\ninline constexpr int kHeight = " + height +
        ";\ninline constexpr qsizetype kBytesPerLine = " + bytesPerLine +
        ";\ninline constexpr QImage::Format kFormat = QImage::Format_RGB888;\n"
        "// kHeight rows of kBytesPerLine bytes.\nextern const uchar kPixels[];\n\n} // "
        "namespace lxe::app::" +
        name + "\n";

    // One string literal per row, every byte as three octal digits.
    QByteArray pixels;
    pixels.reserve(picture.height() * (picture.bytesPerLine() * 4 + 8));
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        pixels += "    \"";
        for (qsizetype x = 0; x < picture.bytesPerLine(); ++x) {
            const int byte = row[x];
            const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                                  char('0' + (byte & 7))};
            pixels.append(octal, sizeof octal);
        }
        pixels += "\"\n";
    }
    const QByteArray body = "// Made by picture-pixels at build time.\n#include \"" + name +
                            ".h\"\n\nnamespace lxe::app::" + name +
                            " {\n\n// The literal's closing NUL is one byte past the pixels.\n"
                            "alignas(4) const uchar kPixels[kHeight * kBytesPerLine + 1] =\n" +
                            pixels + ";\n\n} // namespace lxe::app::" + name + "\n";

    const bool ok =
        writeText(folder + QLatin1Char('/') + QString::fromLatin1(name + ".h"), header) &&
        writeText(folder + QLatin1Char('/') + QString::fromLatin1(name + ".cpp"), body);
    return ok ? 0 : 1;
}
