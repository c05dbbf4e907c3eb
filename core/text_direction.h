#pragma once

#include <QStringView>
#include <Qt>

// Which way a piece of text runs: the first strong letter decides, so an Arabic preview reads
// right-to-left even inside an English interface.
class Script
{
public:
    static Qt::LayoutDirection of(QStringView text);
    static bool isRtl(QStringView text) { return of(text) == Qt::RightToLeft; }
    static Qt::Alignment alignFor(QStringView text) { return isRtl(text) ? Qt::AlignRight : Qt::AlignLeft; }

    static bool isLtrLetter(char16_t c);
    static bool isRtlLetter(char16_t c);
};
