#include <QApplication>
#include <QLabel>

// Placeholder until the main window lands: a window that says so.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Vastrel: the main window is being built."));
    label.setWindowTitle(QStringLiteral("Vastrel"));
    label.resize(503, 374);
    label.show();
    return app.exec();
}
