// The LV2 UI: the plug-in's editor embedded in the host's X11 window (ui:parent), driven by the
// host's idle callback, which also runs the framework's message loop while the window is open.
//
// With instance-access the editor is the plug-in instance's own, meters and all; without it
// (a host that gives no such access) the UI keeps a processor of its own that only mirrors the
// host's ports, so the controls still work. The UI shows what the host's ports hold from the
// moment it opens, before any audio has run: a port value the plug-in has not taken yet is applied
// when the host tells the UI of it. What the editor changes goes to the host's ports (never what
// came from them), with ui:touch around each gesture, so hosts record the editor's moves in
// Touch, Latch and Write passes. When the window opens it tells the host only the values the
// host's ports do not hold and the plug-in's are the newer (a state saved before the parameters
// were ports), so opening it leaves a saved project unmodified.
#include "Lv2Instance.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

namespace lv2layer
{
namespace
{

class Ui final : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    Ui(LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, Instance* instanceIn, void* parent,
       const LV2_Feature* const* features)
        : write(writeIn), controller(controllerIn), instance(instanceIn),
          resizeFeature(static_cast<const LV2UI_Resize*>(lv2host::findFeature(features, LV2_UI__resize))),
          touchFeature(static_cast<const LV2UI_Touch*>(lv2host::findFeature(features, LV2_UI__touch)))
    {
        if (instance == nullptr)
        {
            // A processor of the UI's own, whose parameters follow the host's ports.
            juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
            own.reset(dynamic_cast<VelmoraAudioProcessor*>(createPluginFilter()));
            juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
            own->setRateAndBufferSizeDetails(48000.0, 512);
            own->prepareToPlay(48000.0, 512);
        }
        processor = instance != nullptr ? &instance->getProcessor() : own.get();
        ports = std::make_unique<ParameterPorts>(*processor);
        hostValues.assign(ports->numPorts(), noValue);
        fresh.assign(ports->numPorts(), 0);
        const auto numParameters = static_cast<size_t>(processor->getParameters().size());
        pending = std::make_unique<std::atomic<int>[]>(numParameters);
        numPending = numParameters;
        for (size_t i = 0; i < numParameters; ++i)
            pending[i].store(syncValue);
        processor->addListener(this);

        editor.reset(processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        readScaleFactor(features);
        editor->setScaleFactor(scale);
        editor->setVisible(true);
        editor->addToDesktop(0, parent);
        editor->addComponentListener(this);
        requestSize();
    }

    ~Ui() override
    {
        processor->removeListener(this);
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            editor.reset();
        }
        own.reset();
    }

    bool ok() const noexcept { return editor != nullptr; }
    LV2UI_Widget widget() const { return editor->getWindowHandle(); }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* data)
    {
        if (format != 0 || size != sizeof(float) || data == nullptr || port >= hostValues.size() ||
            ports->parameterOf(port) == nullptr)
            return;
        std::memcpy(&hostValues[port], data, sizeof(float));
        fresh[port] = 1;
    }

    int idle()
    {
        loop->dispatchPendingMessages();
        applyHostValues();
        writePendingValues();
        return 0;
    }

private:
    // writeValue: the editor (or a state saved before the ports) changed the value; syncValue:
    // the window opened, and the host is told the value only where its port holds another.
    static constexpr int writeValue = 1 << 0, touchBegin = 1 << 1, touchEnd = 1 << 2, syncValue = 1 << 3;

    bool fromHost() const noexcept
    {
        if (applyingHostValues)
            return true;
        return instance != nullptr && (instance->isApplyingHostValues() || instance->isRestoringPortState());
    }

    // Only flags here: the processor may tell of a change on any thread.
    void mark(int index, int bits) noexcept
    {
        if (fromHost() || index < 0 || static_cast<size_t>(index) >= numPending)
            return;
        pending[static_cast<size_t>(index)].fetch_or(bits);
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        mark(index, writeValue);
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        mark(index, touchBegin);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        mark(index, touchEnd);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // What the host told the UI of its ports since the last idle.
    void applyHostValues()
    {
        for (uint32_t port = 0; port < fresh.size(); ++port)
        {
            if (fresh[port] == 0)
                continue;
            fresh[port] = 0;
            if (instance != nullptr)
            {
                instance->applyHostValue(port, hostValues[port]);
                continue;
            }
            auto* parameter = ports->parameterOf(port);
            const float normalised = ports->toNormalised(port, hostValues[port]);
            if (!std::isfinite(hostValues[port]) || parameter->getValue() == normalised)
                continue;
            const juce::ScopedValueSetter<bool> applying(applyingHostValues, true);
            parameter->setValueNotifyingHost(normalised);
        }
    }

    void touch(uint32_t port, bool grabbed) const
    {
        if (touchFeature != nullptr && touchFeature->touch != nullptr)
            touchFeature->touch(touchFeature->handle, port, grabbed);
    }

    // On the host's UI thread: a touch begins, the value, a touch ends, for each parameter.
    void writePendingValues()
    {
        const auto& parameters = processor->getParameters();
        for (size_t index = 0; index < numPending; ++index)
        {
            const int bits = pending[index].exchange(0);
            const int port = ports->portOf(static_cast<int>(index));
            if (bits == 0 || port < 0)
                continue;
            const auto p = static_cast<uint32_t>(port);
            if ((bits & touchBegin) != 0)
                touch(p, true);
            if ((bits & (writeValue | syncValue)) != 0)
            {
                const float value = ports->toPort(p, parameters[static_cast<int>(index)]->getValue());
                const bool known = !std::isnan(hostValues[p]);
                // At opening, nothing is written before the host has said what its port holds.
                if ((bits & writeValue) == 0 && !known)
                    pending[index].fetch_or(syncValue);
                else if (!known ||
                         std::abs(hostValues[p] - value) > 1.0e-6f * std::max(1.0f, std::abs(value)))
                {
                    write(controller, p, sizeof(float), 0, &value);
                    hostValues[p] = value;
                }
            }
            if ((bits & touchEnd) != 0)
                touch(p, false);
        }
    }

    void readScaleFactor(const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*>(lv2host::findFeature(features, LV2_URID__map));
        const auto* options =
            static_cast<const LV2_Options_Option*>(lv2host::findFeature(features, LV2_OPTIONS__options));
        if (map == nullptr || options == nullptr)
            return;
        const auto key = map->map(map->handle, LV2_UI__scaleFactor);
        const auto floatType = map->map(map->handle, LV2_ATOM__Float);
        for (const auto* option = options; option->key != 0 || option->value != nullptr; ++option)
            if (option->key == key && option->type == floatType && option->size == sizeof(float) &&
                option->value != nullptr)
            {
                float factor = 1.0f;
                std::memcpy(&factor, option->value, sizeof factor);
                if (factor >= 0.5f && factor <= 4.0f)
                    scale = factor;
            }
    }

    void requestSize()
    {
        if (resizeFeature == nullptr || resizeFeature->ui_resize == nullptr || editor == nullptr)
            return;
        const auto bounds = editor->getLocalBounds();
        resizeFeature->ui_resize(resizeFeature->handle, juce::roundToInt(bounds.getWidth() * scale),
                                 juce::roundToInt(bounds.getHeight() * scale));
    }
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            requestSize();
    }

    ScopedFramework framework;
    juce::SharedResourcePointer<HostDrivenLoop> loop;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    Instance* instance;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    std::unique_ptr<VelmoraAudioProcessor> own;
    VelmoraAudioProcessor* processor = nullptr;
    std::unique_ptr<ParameterPorts> ports;
    // What the host last said (or was told) each port holds (NaN: nothing yet); UI thread only.
    std::vector<float> hostValues;
    std::vector<char> fresh;
    std::unique_ptr<std::atomic<int>[]> pending;
    size_t numPending = 0;
    bool applyingHostValues = false;
    float scale = 1.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

Ui& self(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

const LV2UI_Idle_Interface idleInterface = {[](LV2UI_Handle h) { return self(h).idle(); }};

const LV2UI_Descriptor descriptor = {
    uiUri,
    [](const LV2UI_Descriptor*, const char* plugin, const char*, LV2UI_Write_Function write,
       LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        // The host's idle callback runs the editor; a host that calls it need not announce it as
        // a feature (Qtractor 0.9 does not).
        void* parent = const_cast<void*>(lv2host::findFeature(features, LV2_UI__parent));
        if (plugin == nullptr || std::strcmp(plugin, pluginUri) != 0 || parent == nullptr ||
            write == nullptr || widget == nullptr)
            return nullptr;
        auto* instance = static_cast<Instance*>(
            const_cast<void*>(lv2host::findFeature(features, LV2_INSTANCE_ACCESS_URI)));
        try
        {
            auto ui = std::make_unique<Ui>(write, controller, instance, parent, features);
            if (!ui->ok())
                return nullptr;
            *widget = ui->widget();
            return ui.release();
        }
        catch (...)
        {
            return nullptr;
        }
    },
    [](LV2UI_Handle h) { delete &self(h); },
    [](LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* data)
    { self(h).portEvent(port, size, format, data); },
    [](const char* uri) -> const void*
    { return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr; }};
} // namespace
} // namespace lv2layer

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &lv2layer::descriptor : nullptr;
}
