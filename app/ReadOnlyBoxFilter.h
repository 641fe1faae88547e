#pragma once

#include <QObject>

namespace vastrel::app {

// The key-press handling of the read-only result boxes (txtTotalSpace,
// txtNumFiles, txtSize): every key press that types a character goes through
// support::ReadOnlyKey, and the box receives it only when the filter lets it
// pass (Tab and "0"). Keys that type nothing (arrows, Home) pass untouched.
class ReadOnlyBoxFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vastrel::app
