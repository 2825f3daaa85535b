// Build step: renders the application icon's SVG to the PNG that the GUI embeds, or to the icon file
// that the tray shows (seven PNG-compressed 32-bit images of 16 to 256 pixels).
//   korvane-render-icon IN.svg OUT.png SIZE
//   korvane-render-icon IN.svg OUT.ico
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

namespace {

QImage render(QSvgRenderer& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image;
}

void put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void put32(QByteArray& out, qint64 v) {
    put16(out, static_cast<int>(v & 0xFFFF));
    put16(out, static_cast<int>((v >> 16) & 0xFFFF));
}

// ICONDIR, one ICONDIRENTRY per image (a width or height of 256 is written as 0), then the PNGs.
QByteArray ico(QSvgRenderer& svg) {
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        render(svg, size).save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<int>(pngs.size()));
    qint64 offset = 6 + 16 * pngs.size();
    for (int i = 0; i < pngs.size(); ++i) {
        const int size = sizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, pngs[i].size());
        put32(out, offset);
        offset += pngs[i].size();
    }
    for (const auto& png : pngs) out.append(png);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool to_ico = argc == 3 && QByteArray(argv[2]).endsWith(".ico");
    if (argc != 4 && !to_ico) {
        std::fprintf(stderr, "usage: korvane-render-icon IN.svg OUT.png SIZE | IN.svg OUT.ico\n");
        return 2;
    }
    // No display is needed to paint into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const int size = to_ico ? 256 : std::atoi(argv[3]);
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "korvane-render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    bool written = false;
    if (to_ico) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        written = f.open(QIODevice::WriteOnly) && f.write(ico(svg)) >= 0 && f.flush();
    } else {
        written = render(svg, size).save(QString::fromLocal8Bit(argv[2]), "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "korvane-render-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
