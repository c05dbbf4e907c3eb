#include "text_direction.h"

bool Script::isLtrLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F)
        || (c >= 0x0400 && c <= 0x04FF) || (c >= 0x0900 && c <= 0x097F);
}

bool Script::isRtlLetter(char16_t c)
{
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0700 && c <= 0x074F)
        || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF)
        || (c >= 0xFE70 && c <= 0xFEFF);
}

Qt::LayoutDirection Script::of(QStringView text)
{
    qsizetype firstRtl = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRtlLetter(text[i].unicode())) {
            firstRtl = i;
            break;
        }
    }
    if (firstRtl < 0)
        return Qt::LeftToRight;
    // Digits, punctuation, emoji and other scripts are neutral: only a Latin-like letter before the
    // first right-to-left letter keeps the text left-to-right.
    for (qsizetype i = 0; i < firstRtl; ++i) {
        if (isLtrLetter(text[i].unicode()))
            return Qt::LeftToRight;
    }
    return Qt::RightToLeft;
}
