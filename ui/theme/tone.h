#pragma once

#include <QObject>
#include <QQmlEngine>

// The one vocabulary for status colour across the app (badges, toasts).
namespace Tones {
Q_NAMESPACE
QML_NAMED_ELEMENT(Tone)
enum Tone { Neutral, Brand, Success, Pending, Danger };
Q_ENUM_NS(Tone)
} // namespace Tones

using Tone = Tones::Tone;
