// libFuzzer target: decodes arbitrary bytes, then checks that whatever tree comes out encodes,
// and that the encoder's output decodes and encodes again to the same bytes.
#include "WorkBound.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/ToString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"decode_cbor", 0, workbound::kMaxCpuSeconds});
    if (size > UINT32_MAX)
        return 0;
    const std::shared_ptr<wrapper::Obj> tree = wrapper::decodeCbor(data, uint32_t(size));
    (void)wrapper::toString(tree);

    uint8_t *first = nullptr;
    const uint32_t firstLength = wrapper::encodeCbor(tree, &first);
    if (firstLength != 0) {
        const std::shared_ptr<wrapper::Obj> again = wrapper::decodeCbor(first, firstLength);
        if (!again != !tree)
            abort();
        uint8_t *second = nullptr;
        const uint32_t secondLength = wrapper::encodeCbor(again, &second);
        if (secondLength != firstLength || std::memcmp(first, second, firstLength) != 0)
            abort();
        delete[] second;
    }
    delete[] first;
    return 0;
}
