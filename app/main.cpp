#include "app/frmMain.h"
#include "platform/LinuxVolumeSource.h"
#include "platform/widgets/QtDialogs.h"

#include <QApplication>
#include <optional>

namespace {

// The window's message boxes open over the window, which exists only after
// the services it is built with: this hands each box to boxes made for it.
class BoxesOverWindow : public vastrel::platform::Dialogs {
public:
    void attach(QWidget *window) { m_boxes.emplace(window); }
    void critical(const QString &text, const QString &title) override
    {
        boxes().critical(text, title);
    }
    vastrel::platform::Answer question(const QString &text, const QString &title) override
    {
        return boxes().question(text, title);
    }

private:
    vastrel::platform::QtDialogs &boxes()
    {
        if (!m_boxes)
            m_boxes.emplace(nullptr);
        return *m_boxes;
    }
    std::optional<vastrel::platform::QtDialogs> m_boxes;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vastrel"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(VASTREL_VERSION_MAJOR)
                                            .arg(VASTREL_VERSION_MINOR)
                                            .arg(VASTREL_VERSION_PATCH));

    BoxesOverWindow dialogs;
    vastrel::platform::LinuxVolumeSource volumes;
    vastrel::app::frmMain window({dialogs, volumes});
    dialogs.attach(&window);
    window.Form_Load();
    window.controls().tabMain->setCurrentIndex(0);
    window.show();
    return application.exec();
}
