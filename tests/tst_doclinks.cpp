// Every relative link of README.md and of the guides in docs/ names a file of
// the repository, and a link to a heading (guide.md#heading) names a heading
// that file has, by the anchors GitHub gives headings. README.md links every
// guide, so that none is left where nobody finds it. Links to other sites and
// the text of code blocks and code spans are not links here.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

class TestDocLinks : public QObject {
    Q_OBJECT

private slots:
    void link_data();
    void link();
    void readmeLinksEveryGuide();
};

namespace {

struct Link {
    int line = 0;
    QString target;
};

QString root() {
    return QStringLiteral(LXE_SOURCE_DIR);
}

// README.md and docs/*.md, as paths from the repository's root.
QStringList documents() {
    QStringList names{QStringLiteral("README.md")};
    const QDir docs(root() + QStringLiteral("/docs"));
    for (const QString& name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        names.append(QStringLiteral("docs/") + name);
    }
    return names;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text with fenced code blocks and code spans blanked out, each character
// but a line end turned into a space, so that lines keep their numbers.
QString withoutCode(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString& line : lines) {
        const bool fence = line.trimmed().startsWith(QStringLiteral("```"));
        if (fence || inFence) {
            inFence = fence ? !inFence : inFence;
            line.fill(QLatin1Char(' '));
        }
    }
    QString prose = lines.join(QLatin1Char('\n'));
    static const QRegularExpression span(QStringLiteral("`[^`]*`"));
    auto match = span.match(prose);
    while (match.hasMatch()) {
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
            if (prose[i] != QLatin1Char('\n')) {
                prose[i] = QLatin1Char(' ');
            }
        }
        match = span.match(prose, match.capturedEnd());
    }
    return prose;
}

// The targets of the inline links and pictures of a Markdown text, with the
// line each starts on.
QList<Link> linksOf(const QString& text) {
    QList<Link> links;
    const QString prose = withoutCode(text);
    static const QRegularExpression inline_(
        QStringLiteral("\\]\\(\\s*<?([^()\\s<>]+)>?(?:\\s+\"[^\"]*\")?\\s*\\)"));
    auto it = inline_.globalMatch(prose);
    while (it.hasNext()) {
        const auto match = it.next();
        const int line =
            static_cast<int>(prose.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        links.append({line, match.captured(1)});
    }
    return links;
}

// The anchors GitHub gives the headings of a Markdown text: lower case, each
// character but a letter, a digit, a space, "-" or "_" left out, each space
// made "-"; a heading met again gets "-1", "-2"...
QStringList anchorsOf(const QString& text) {
    QStringList anchors;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.*?)\\s*#*\\s*$"));
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QStringLiteral("```"))) {
            inFence = !inFence;
            continue;
        }
        const auto match = heading.match(line);
        if (inFence || !match.hasMatch()) {
            continue;
        }
        QString anchor;
        for (const QChar c : match.captured(1).toLower()) {
            if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
                anchor += c;
            } else if (c == QLatin1Char(' ')) {
                anchor += QLatin1Char('-');
            }
        }
        QString unique = anchor;
        for (int n = 1; anchors.contains(unique); ++n) {
            unique = anchor + QLatin1Char('-') + QString::number(n);
        }
        anchors.append(unique);
    }
    return anchors;
}

bool isElsewhere(const QString& target) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(target).hasMatch();
}

} // namespace

void TestDocLinks::link_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("target");
    const QStringList names = documents();
    QVERIFY2(names.size() > 1, "no guide was found in docs/");
    int count = 0;
    for (const QString& name : names) {
        const QString text = readText(root() + QLatin1Char('/') + name);
        QVERIFY2(!text.isEmpty(), qPrintable(name + QStringLiteral(" does not read")));
        for (const Link& link : linksOf(text)) {
            if (isElsewhere(link.target)) {
                continue;
            }
            QTest::addRow("%s:%d %s", qPrintable(name), link.line, qPrintable(link.target))
                << name << link.target;
            ++count;
        }
    }
    QVERIFY2(count > 0, "no link was found");
}

void TestDocLinks::link() {
    QFETCH(QString, document);
    QFETCH(QString, target);
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    const QString path =
        QUrl::fromPercentEncoding(target.left(hash < 0 ? target.size() : hash).toUtf8());
    const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
    const QString from = QFileInfo(root() + QLatin1Char('/') + document).absolutePath();
    const QString file = path.isEmpty() ? root() + QLatin1Char('/') + document
                                        : QDir::cleanPath(from + QLatin1Char('/') + path);
    QVERIFY2(QFileInfo::exists(file),
             qPrintable(QStringLiteral("%1 names %2, which is not there").arg(document, target)));
    QVERIFY2(
        !QDir(root()).relativeFilePath(file).startsWith(QStringLiteral("../")),
        qPrintable(QStringLiteral("%1 names %2, outside the repository").arg(document, target)));
    if (!anchor.isEmpty()) {
        QVERIFY2(file.endsWith(QStringLiteral(".md")),
                 qPrintable(QStringLiteral("%1 names a heading of %2, which is no Markdown file")
                                .arg(document, path)));
        const QStringList anchors = anchorsOf(readText(file));
        QVERIFY2(anchors.contains(anchor),
                 qPrintable(QStringLiteral("%1 names %2, but %3 has no such heading; it has: %4")
                                .arg(document, target, QFileInfo(file).fileName(),
                                     anchors.join(QStringLiteral(", ")))));
    }
}

void TestDocLinks::readmeLinksEveryGuide() {
    QStringList linked;
    for (const Link& link : linksOf(readText(root() + QStringLiteral("/README.md")))) {
        linked.append(link.target.section(QLatin1Char('#'), 0, 0));
    }
    const QStringList names = documents();
    for (const QString& name : names) {
        if (name != QStringLiteral("README.md")) {
            QVERIFY2(linked.contains(name),
                     qPrintable(QStringLiteral("README.md does not link %1").arg(name)));
        }
    }
}

QTEST_GUILESS_MAIN(TestDocLinks)
#include "tst_doclinks.moc"
