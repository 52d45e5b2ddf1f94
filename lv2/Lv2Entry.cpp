// The LV2 bundle's entry point. It hands out the framework's plug-in descriptor (whose own entry
// point is renamed at compile time, see plugin/CMakeLists.txt) with one change: instantiate gives
// the framework the features it needs whatever the host offers (HostFeatures.h), so the plug-in
// runs in hosts that give none of them too, not only in those that give all of the URID map, the
// options with a 4-byte maximum block length, and the bounded block length.
// Everything else goes straight to the framework's functions.
#include "HostFeatures.h"

#include <lv2/core/lv2.h>

extern "C" const LV2_Descriptor* juceLv2Descriptor(uint32_t index);

namespace
{
const LV2_Descriptor& framework()
{
    static const LV2_Descriptor* const descriptor = juceLv2Descriptor(0);
    return *descriptor;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    if (!(rate > 0.0))
        return nullptr;
    const lv2host::InstanceFeatures whole(features);
    return framework().instantiate(&framework(), rate, bundle, whole.list());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0 || juceLv2Descriptor(index) == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{framework().URI,        instantiate,
                                           framework().connect_port, framework().activate,
                                           framework().run,        framework().deactivate,
                                           framework().cleanup,    framework().extension_data};
    return &descriptor;
}
