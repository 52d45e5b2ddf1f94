// The standalone application's own choices for its audio devices, made by the framework's
// standalone wrapper just before it opens them (the one call juce-patches/ adds for it):
// - a JACK server that is running is the first start's audio system, rather than ALSA's device
//   that reaches JACK through ALSA (its input muted, its latency doubled);
// - under JACK nothing is connected but what the user connects: the framework's JACK device joins
//   its ports to those of the first JACK client it lists (system:capture_1 to its in_1, ...) each
//   time it opens, so its devices are opened here without channels to join, and the ports wait
//   for the user's (or the session manager's) connections;
// - libjack's own messages on failing to reach a server ("Cannot connect to server socket", five
//   lines for each probe of JACK, by the framework and by ALSA's JACK plug-in) are kept off the
//   terminal. The application's own messages are its own lines on the standard error.
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
using namespace juce;

void quiet(const char*) {}

// Every user of libjack in the process (the framework's JACK device, ALSA's JACK plug-in) shares
// the one loaded library and its message functions. The library stays loaded for them.
void quietLibjack()
{
    static DynamicLibrary libjack;
    if (libjack.getNativeHandle() == nullptr && !libjack.open("libjack.so.0") && !libjack.open("libjack.so"))
        return;
    using SetMessageFunction = void (*)(void (*)(const char*));
    for (const auto* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto* set = reinterpret_cast<SetMessageFunction>(libjack.getFunction(name)))
            set(quiet);
}

// A JACK device opened without channels to join: its ports (in_1, in_2, out_1, out_2, as many as
// the device has) are made all the same, and carry what the user connects to them. It reports the
// channels asked for as active, so the settings show them ticked and remember them.
class UnconnectedJackDevice final : public AudioIODevice
{
public:
    explicit UnconnectedJackDevice(std::unique_ptr<AudioIODevice> jackDevice)
        : AudioIODevice(jackDevice->getName(), jackDevice->getTypeName()), device(std::move(jackDevice))
    {
    }

    AudioIODevice& jack() const { return *device; }

    StringArray getOutputChannelNames() override
    {
        return portNames("out_", device->getOutputChannelNames());
    }
    StringArray getInputChannelNames() override { return portNames("in_", device->getInputChannelNames()); }
    Array<double> getAvailableSampleRates() override { return device->getAvailableSampleRates(); }
    Array<int> getAvailableBufferSizes() override { return device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device->getDefaultBufferSize(); }

    String open(const BigInteger& inputChannels, const BigInteger& outputChannels, double sampleRate,
                int bufferSize) override
    {
        const auto error = device->open({}, {}, sampleRate, bufferSize);
        activeInputs = error.isEmpty() ? inputChannels : BigInteger();
        activeOutputs = error.isEmpty() ? outputChannels : BigInteger();
        return error;
    }

    void close() override
    {
        device->close();
        activeInputs = activeOutputs = BigInteger();
    }

    bool isOpen() override { return device->isOpen(); }
    void start(AudioIODeviceCallback* callback) override { device->start(callback); }
    void stop() override { device->stop(); }
    bool isPlaying() override { return device->isPlaying(); }
    String getLastError() override { return device->getLastError(); }
    int getCurrentBufferSizeSamples() override { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device->getCurrentBitDepth(); }
    BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device->getInputLatencyInSamples(); }
    int getXRunCount() const noexcept override { return device->getXRunCount(); }

private:
    // The channels are named as the ports the user connects, not as the other client's ports.
    static StringArray portNames(const String& prefix, const StringArray& channels)
    {
        StringArray names;
        for (int i = 1; i <= channels.size(); ++i)
            names.add(prefix + String(i));
        return names;
    }

    std::unique_ptr<AudioIODevice> device;
    BigInteger activeInputs, activeOutputs;
};

// The framework's JACK, listed under the same name (so a saved setup finds it), whose devices
// are UnconnectedJackDevice.
class UnconnectedJackType final : public AudioIODeviceType, private AudioIODeviceType::Listener
{
public:
    explicit UnconnectedJackType(std::unique_ptr<AudioIODeviceType> jackType)
        : AudioIODeviceType(jackType->getTypeName()), type(std::move(jackType))
    {
        type->addListener(this);
    }

    ~UnconnectedJackType() override { type->removeListener(this); }

    void scanForDevices() override { type->scanForDevices(); }
    StringArray getDeviceNames(bool wantInputNames) const override
    {
        return type->getDeviceNames(wantInputNames);
    }
    int getDefaultDeviceIndex(bool forInput) const override { return type->getDefaultDeviceIndex(forInput); }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }

    int getIndexOfDevice(AudioIODevice* device, bool asInput) const override
    {
        const auto* ours = dynamic_cast<UnconnectedJackDevice*>(device);
        return ours != nullptr ? type->getIndexOfDevice(&ours->jack(), asInput) : -1;
    }

    AudioIODevice* createDevice(const String& outputDeviceName, const String& inputDeviceName) override
    {
        std::unique_ptr<AudioIODevice> device(type->createDevice(outputDeviceName, inputDeviceName));
        return device != nullptr ? new UnconnectedJackDevice(std::move(device)) : nullptr;
    }

private:
    // Ports connected or gone: the device manager looks again, as it would for the framework's.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<AudioIODeviceType> type;
};

const String jackTypeName = "JACK";

// Replaces the framework's JACK in the device manager by UnconnectedJackType (once); returns it,
// scanned, or nullptr where the framework has no JACK.
AudioIODeviceType* useUnconnectedJack(AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName)
        {
            if (dynamic_cast<UnconnectedJackType*>(type) != nullptr)
                return type;
            devices.removeAudioDeviceType(type);
            break;
        }
    std::unique_ptr<AudioIODeviceType> jack(AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return nullptr;
    auto ours = std::make_unique<UnconnectedJackType>(std::move(jack));
    ours->scanForDevices();
    auto* added = ours.get();
    devices.addAudioDeviceType(std::move(ours));
    return added;
}
} // namespace

namespace juce
{
// Called by the framework's standalone wrapper with the device setup it saved (none on the first
// start), before it opens the devices.
void brevanePrepareAudioDevices(AudioDeviceManager& devices, std::unique_ptr<XmlElement>& savedSetup)
{
    quietLibjack();
    auto* jack = useUnconnectedJack(devices);
    if (savedSetup != nullptr || jack == nullptr)
        return;
    const auto inputs = jack->getDeviceNames(true);
    const auto outputs = jack->getDeviceNames(false);
    if (inputs.isEmpty() && outputs.isEmpty())
        return; // no JACK server: the framework's first choice stands
    savedSetup = std::make_unique<XmlElement>("DEVICESETUP");
    savedSetup->setAttribute("deviceType", jackTypeName);
    savedSetup->setAttribute("audioInputDeviceName", inputs[jack->getDefaultDeviceIndex(true)]);
    savedSetup->setAttribute("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex(false)]);
}
} // namespace juce
