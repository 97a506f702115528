#pragma once
// The on-screen alphanumeric keypad (single instance gpNumCharPad): a row of
// digits and underscore, three rows of letters (upper or lower case) or
// symbols, a letters/symbols switch, a case switch, erase and confirm. Every
// showing starts with the upper-case letters. Its keys take the focus when
// pressed; typing still goes into the current edit.

#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumCharInput : public QWidget
{
    Q_OBJECT
public:
    explicit NumCharInput(QWidget* parent = nullptr);
    ~NumCharInput() override;

    QButtonGroup* keyGroup;
    ColorButton* keys[41]; // 0..36 characters, 37 page, 38 caps, 39 erase, 40 confirm
    ColorButton* pageKey;
    ColorButton* capsKey;
    ColorButton* eraseKey;
    ColorButton* confirmKey;

public slots:
    void SlotChgChar_Punc();
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void SlotCap();

public:
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Page { Upper, Lower, Symbols };
    void showPage(Page page);
    // The capitals, with both switch keys offering the other pages.
    void showCapitals();
    // What the two switch keys offer: the symbols (else the letters), and
    // lower case (else capitals). Their captions follow.
    void setPageCaption(bool offersSymbols);
    void setCapsCaption(bool offersLower);
    bool pageOffersSymbols = true;
    bool capsOffersLower = true;
};

extern NumCharInput* gpNumCharPad;
