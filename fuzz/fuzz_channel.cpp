// Bytes from the native side of the method channel, read as a value, a call and a result: only
// the decoder's own refusals may come out, and whatever it reads encodes and reads back the same.
#include "native_channel.h"

#include <cstdlib>

namespace {

void roundTrip(const QVariant &value)
{
    const QByteArray again = ChannelCodec::encodeValue(value);
    if (ChannelCodec::decodeValue(again) != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        roundTrip(ChannelCodec::decodeValue(bytes));
    } catch (const std::invalid_argument &) {
    }
    try {
        const auto [method, argument] = ChannelCodec::decodeCall(bytes);
        const auto [methodAgain, argumentAgain] = ChannelCodec::decodeCall(ChannelCodec::encodeCall(method, argument));
        if (methodAgain != method || argumentAgain != argument)
            std::abort();
    } catch (const std::invalid_argument &) {
    }
    try {
        const QVariant result = ChannelCodec::decodeResult(bytes);
        if (ChannelCodec::decodeResult(ChannelCodec::encodeSuccess(result)) != result)
            std::abort();
    } catch (const std::invalid_argument &) {
    } catch (const MissingPluginError &) {
    } catch (const ChannelError &e) {
        try {
            (void)ChannelCodec::decodeResult(ChannelCodec::encodeError(e.code, e.message, e.details));
            std::abort();
        } catch (const ChannelError &again) {
            if (again.code != e.code || again.message != e.message || again.details != e.details)
                std::abort();
        }
    }
    return 0;
}
