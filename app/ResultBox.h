#pragma once

#include <QLineEdit>

namespace vastrel::app {

// A single-line result box of the Drive Info tab (txtTotalSpace, txtNumFiles,
// txtSize): its background is the palette's button face, the grey of a box
// the user reads rather than fills in, in every colour group. It follows
// palette changes (a light or dark desktop theme, switched while the window is
// open), so the text always stands on a background of its own palette.
class ResultBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ResultBox(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Gives the background the button face colour; does nothing when it has it.
    void followPalette();
};

} // namespace vastrel::app
