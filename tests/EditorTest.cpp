// The editor window without a display: layout after a first paint, pixels of a snapshot (gain
// thumbs, the Width arc, meter covers), the gain link, gestures reaching the host, the level
// meter's ticks and the Width label's text entry.
#include "AllocationCounter.h"
#include "FactoryPresets.h"
#include "JuceMessageQueue.h"
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Every change of a parameter, and whether a gesture on it was open at the time.
struct GestureRecorder : juce::AudioProcessorListener
{
    std::map<int, int> open;
    int begins = 0, ends = 0, changesOutsideGestures = 0, changes = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        if (open[index] <= 0)
            ++changesOutsideGestures;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins;
        ++open[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ends;
        --open[index];
    }
};

class EditorTest : public ::testing::Test
{
protected:
    VelmoraAudioProcessor processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;

    void open()
    {
        editor.reset(static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
        editor->setVisible(true); // as in a host's window (hit tests need it)
        snapshot();               // the first paint lays everything out
    }

    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    // One user gesture on a slider, as a drag, a wheel turn or a double click makes it.
    static void userSets(juce::Slider& slider, double value)
    {
        const juce::Slider::ScopedDragNotification gesture(slider);
        slider.setValue(value, juce::sendNotificationSync);
    }
};

bool looksLikeTrough(juce::Colour c)
{
    const auto trough = juce::Colour(0xFFDEE4ED);
    return std::abs(c.getRed() - trough.getRed()) < 12 && std::abs(c.getGreen() - trough.getGreen()) < 12 &&
           std::abs(c.getBlue() - trough.getBlue()) < 12;
}

bool looksBlue(juce::Colour c)
{
    return c.getBlue() > c.getRed() + 30;
}

TEST_F(EditorTest, LayoutAfterTheFirstPaint)
{
    open();
    EXPECT_EQ(editor->getWidth(), 720);
    EXPECT_EQ(editor->getHeight(), 480);
    EXPECT_FALSE(editor->isResizable());
    struct Case
    {
        const char* what;
        const juce::Component& component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"io segment", editor->ioSegment, {38, 57, 150, 410}},
        {"width segment", editor->widthSegment, {205, 83, 310, 310}},
        {"stereo image row", editor->imageSegment, {240, 394, 276, 76}},
        {"mono check", editor->imageSegment.monoButton, {10, 4, 66, 30}},
        {"match loudness", editor->imageSegment.matchButton, {10, 38, 66, 30}},
        {"eq segment", editor->eqSegment, {540, 70, 160, 380}},
        {"bypass segment", editor->bypassSegment, {533, 23, 86, 44}},
        {"information segment", editor->informationSegment, {522, 443, 190, 30}},
        {"preset segment", editor->presetSegment, {66, 23, 84, 44}},
        {"background button", editor->backgroundButton, {0, 0, 720, 480}},
        {"input slider", editor->ioSegment.inputSlider, {4, 33, 52, 323}},
        {"output slider", editor->ioSegment.outputSlider, {82, 33, 52, 323}},
        {"link button", editor->ioSegment.linkButton, {53, 160, 35, 47}},
        {"meter", editor->ioSegment.volumeMeter, {0, 0, 150, 410}},
        {"input clip reset", editor->ioSegment.volumeMeter.clipResetInputButton, {-4, 0, 69, 23}},
        {"output clip reset", editor->ioSegment.volumeMeter.clipResetOutputButton, {73, 0, 69, 23}},
        {"width knob", editor->widthSegment.widthSlider, {20, 20, 271, 271}},
        {"width label", editor->widthSegment.valueLabel, {130, 185, 50, 25}},
        {"eq knob", editor->eqSegment.eqSlider, {0, 0, 160, 330}},
        {"eq switch", editor->eqSegment.eqSwitch, {5, 310, 64, 64}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.component.getBounds(), c.bounds) << c.what;

    // Bottom to top: background button, presets, A/B compare, gains, Width, the stereo image row,
    // width EQ, information, bypass, and the tooltips over everything.
    const juce::Component* order[] = {&editor->backgroundButton, &editor->presetSegment,
                                      &editor->compareSegment,   &editor->ioSegment,
                                      &editor->widthSegment,     &editor->imageSegment,
                                      &editor->eqSegment,        &editor->informationSegment,
                                      &editor->bypassSegment,    &editor->tooltips};
    ASSERT_EQ(editor->getNumChildComponents(), static_cast<int>(std::size(order)));
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
        EXPECT_EQ(editor->getChildComponent(i), order[i]) << i;

    // Bypass on: its segment covers the window.
    setParam(processor, ParamIds::bypass, 1.0f);
    snapshot();
    EXPECT_EQ(editor->bypassSegment.getBounds(), editor->getLocalBounds());
}

TEST_F(EditorTest, PixelsShowTheGainThumbsTheWidthArcAndTheMeterCovers)
{
    open();
    // Gain thumbs: the thumb's top edge at 273 - 278 p (p the value's proportion) in the slider
    // (42, 90) of the window; a point inside the disc, off the value text, is the thumb's light
    // face, and the same point with the thumb elsewhere shows the trough.
    const float gains[] = {-20.0f, 0.0f, 20.0f};
    auto thumbProbe = [](float gain)
    {
        const double p = (gain + 20.0) / 40.0;
        const int top = static_cast<int>(273.0 - 278.0 * p);
        return juce::Point<int>(42 + 26 + 20, 90 + top + 28);
    };
    for (const float gain : gains)
    {
        setParam(processor, ParamIds::inputGain, gain);
        const auto image = snapshot();
        for (const float other : gains)
        {
            const auto probe = thumbProbe(other);
            if (probe.y >= 90 + 323)
                continue;
            const auto colour = image.getPixelAt(probe.x, probe.y);
            if (other == gain)
                EXPECT_TRUE(colour.getBrightness() > 0.9f && !looksLikeTrough(colour))
                    << gain << " at " << probe.toString() << ": " << colour.toDisplayString(false);
            else
                EXPECT_TRUE(looksLikeTrough(colour))
                    << gain << ": no thumb at " << probe.toString() << ": " << colour.toDisplayString(false);
        }
    }

    // The Width arc: shown from the start angle up to the value, covered beyond it.
    const double start = WidthSegment::startAngle, end = WidthSegment::endAngle;
    const juce::Point<float> centre(225.0f + 135.5f, 103.0f + 135.5f);
    auto onRing = [&](double proportion)
    {
        const double angle = start + proportion * (end - start);
        return (centre + juce::Point<float>(static_cast<float>(112.5 * std::sin(angle)),
                                            static_cast<float>(-112.5 * std::cos(angle))))
            .toInt();
    };
    for (const float width : {-12.0f, 0.0f, 7.0f, 13.0f})
    {
        setParam(processor, ParamIds::width, width);
        const auto image = snapshot();
        const double p = (width + 15.0) / 30.0;
        const auto shown = onRing(p - 0.08), covered = onRing(p + 0.08);
        EXPECT_TRUE(looksBlue(image.getPixelAt(shown.x, shown.y))) << width << " at " << shown.toString();
        EXPECT_TRUE(looksLikeTrough(image.getPixelAt(covered.x, covered.y)))
            << width << " at " << covered.toString();
    }

    // Meter covers: the cover of a bar reaches down to 40 + level * -309 / 60 in the panel.
    setParam(processor, ParamIds::inputGain, 0.0f); // the thumbs sit where no probe looks
    auto& meter = editor->ioSegment.volumeMeter;
    for (const float level : {-40.0f, -12.0f, -3.0f})
    {
        meter.displayLevels.fill(level);
        meter.lastDisplayLevels.fill(level);
        const auto image = snapshot();
        const int coverEnd = 57 + 40 + static_cast<int>(VolumeMeter::coverLength(level));
        for (const int x : VolumeMeter::barX)
        {
            const int column = 38 + x + 2;
            EXPECT_TRUE(looksLikeTrough(image.getPixelAt(column, coverEnd - 4))) << level << " bar " << x;
            EXPECT_FALSE(looksLikeTrough(image.getPixelAt(column, coverEnd + 4))) << level << " bar " << x;
        }
    }
}

struct LinkCase
{
    const char* what;
    float input, output; // before
    bool moveInput;      // which gain the user moves
    float to;            // where
    float inputAfter, outputAfter;
};

TEST_F(EditorTest, GainLinkMovesTheOtherGainInverselyOnUserGesturesOnly)
{
    const LinkCase cases[] = {
        {"raise the input", 0.0f, 0.0f, true, 5.0f, 5.0f, -5.0f},
        {"lower the output", 2.0f, -2.0f, false, -6.0f, 6.0f, -6.0f},
        {"the partner stops at its limit", 15.0f, -15.0f, true, 20.0f, 20.0f, -20.0f},
        {"from the limit", 20.0f, -20.0f, false, -18.0f, 18.0f, -18.0f},
    };
    open();
    GestureRecorder recorder;
    processor.addListener(&recorder);
    for (const auto& c : cases)
    {
        setParam(processor, ParamIds::ioLinkSwitch, 0.0f);
        setParam(processor, ParamIds::inputGain, c.input);
        setParam(processor, ParamIds::outputGain, c.output);
        setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
        recorder.changesOutsideGestures = 0;
        userSets(c.moveInput ? editor->ioSegment.inputSlider : editor->ioSegment.outputSlider, c.to);
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), c.inputAfter) << c.what;
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), c.outputAfter) << c.what;
        EXPECT_EQ(recorder.changesOutsideGestures, 0) << c.what;
    }
    EXPECT_EQ(recorder.begins, recorder.ends);

    // Host automation of one gain, with the window open and the link on, leaves the other alone.
    setParam(processor, ParamIds::inputGain, 4.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), -18.0f);

    // Regression: restoring a project with Input +3 / Output 0 over one at 0 / 0 moved Output to -3.
    VelmoraAudioProcessor saved;
    setParam(saved, ParamIds::inputGain, 3.0f);
    setParam(saved, ParamIds::ioLinkSwitch, 1.0f);
    juce::MemoryBlock blob;
    saved.getStateInformation(blob);
    setParam(processor, ParamIds::ioLinkSwitch, 0.0f);
    setParam(processor, ParamIds::inputGain, 0.0f);
    setParam(processor, ParamIds::outputGain, 0.0f);
    setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), 3.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), 0.0f);
    // ... and the remembered values follow, so the next user move is measured from there.
    userSets(editor->ioSegment.outputSlider, 1.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), 2.0f);
    processor.removeListener(&recorder);
}

TEST_F(EditorTest, PresetsAndTheWidthLabelReachTheHostAsGestures)
{
    open();
    GestureRecorder recorder;
    processor.addListener(&recorder);
    editor->presetSegment.currentPreset = 5; // "More Color"
    editor->presetSegment.presetPending = true;
    editor->childrenChanged();
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), 7.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), -7.0f);
    EXPECT_EQ(getParam(processor, ParamIds::ioLinkSwitch), 1.0f);
    EXPECT_FALSE(editor->presetSegment.presetPending);
    EXPECT_GT(recorder.changes, 0);

    editor->presetSegment.currentPreset = 4; // "Extremely Wide", with the link on from before
    editor->presetSegment.presetPending = true;
    editor->childrenChanged();
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), 0.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), -0.5f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 11.0f);
    EXPECT_EQ(getParam(processor, ParamIds::widthEqSwitch), 0.0f);
    EXPECT_FALSE(editor->eqSegment.eqSlider.isEnabled());

    editor->presetSegment.currentPreset = 9; // no such preset
    editor->presetSegment.presetPending = true;
    editor->childrenChanged();
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 11.0f);

    editor->widthSegment.valueLabel.setText("7.5", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 7.5f);
    EXPECT_EQ(recorder.changesOutsideGestures, 0);
    EXPECT_EQ(recorder.begins, recorder.ends);
    processor.removeListener(&recorder);
}

// Typed values are read as hosts read them (a decimal comma too); anything else changes nothing.
TEST_F(EditorTest, WidthLabelTakesOnlyWholeNumbers)
{
    struct Case
    {
        const char* typed;
        float width; // after, starting from 4
    };
    const Case cases[] = {{"7.5", 7.5f},    {"  -3 ", -3.0f}, {"20", 15.0f}, {"-99", -15.0f}, {"1e1", 10.0f},
                          {"6 wide", 6.0f}, {"abc", 4.0f},    {"", 4.0f},    {"7,5", 7.5f},   {"nan", 4.0f},
                          {"0x5", 4.0f},    {"inf", 4.0f},    {"3 4", 4.0f}, {"--2", 4.0f}};
    open();
    auto& label = editor->widthSegment.valueLabel;
    for (const auto& c : cases)
    {
        setParam(processor, ParamIds::width, 4.0f);
        label.setText(c.typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), c.width) << "'" << c.typed << "'";
        EXPECT_EQ(label.getText(), juce::String(c.width, 1)) << "'" << c.typed << "'";
    }

    // The label shows while the mouse is over the knob, and stays while it is being edited.
    auto& knob = editor->widthSegment.widthSlider;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent event(mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    knob.mouseEnter(event);
    EXPECT_TRUE(label.isVisible());
    knob.mouseExit(event);
    EXPECT_FALSE(label.isVisible());
    knob.mouseEnter(event);
    label.showEditor();
    ASSERT_TRUE(label.isBeingEdited());
    knob.mouseExit(event);
    EXPECT_TRUE(label.isVisible());
    label.hideEditor(true);

    // A click on the background hides it.
    editor->backgroundButton.onClick();
    EXPECT_FALSE(label.isVisible());
}

// Drives the meter tick by tick from a processor fed with chosen levels.
class MeterTest : public EditorTest
{
protected:
    VolumeMeter& meter() { return editor->ioSegment.volumeMeter; }

    // One block at a constant level (DC) on every input channel, output gain as set.
    void play(float linearLevel, int channels = 2)
    {
        juce::AudioBuffer<float> block(channels, 256);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(block.getWritePointer(c), linearLevel, 256);
        juce::MidiBuffer midi;
        processor.processBlock(block, midi);
    }

    void tick()
    {
        meter().timerCallback();
        meter().createComponentSnapshot(meter().getLocalBounds()); // paint: the fall limit
    }
};

TEST_F(MeterTest, BarsRiseAtOnceFallOnePointFiveDbPerTickAndClipReadoutsHold)
{
    processor.prepareToPlay(48000.0, 256);
    open();
    meter().stopTimer();
    play(0.99f);
    play(0.99f); // steady: the first block's step overshoots
    tick();
    EXPECT_NEAR(meter().displayLevels[0], -0.09f, 0.05f);
    EXPECT_LE(meter().clipInputLevel, 0.0f); // nothing above 0 dB: no readout

    // Silence (two blocks: the level feed looks 12 samples back): the first tick still shows the
    // previous level, then the bar falls 1.5 dB a tick and is empty 41 ticks after the drop.
    play(0.0f);
    int ticks = 0;
    while (meter().displayLevels[0] > VolumeMeter::floorDb && ticks < 100)
    {
        const float before = meter().displayLevels[0];
        play(0.0f);
        tick();
        ++ticks;
        if (ticks > 1 && meter().displayLevels[0] > VolumeMeter::floorDb)
        {
            EXPECT_NEAR(before - meter().displayLevels[0], 1.5f, 1.0e-4f) << ticks;
        }
    }
    EXPECT_EQ(ticks, 41);

    // +3.24 dB reads 3.2 dB in red until the readout is clicked.
    play(std::pow(10.0f, 3.24f / 20.0f));
    play(std::pow(10.0f, 3.24f / 20.0f));
    tick();
    EXPECT_NEAR(meter().clipInputLevel, 3.24f, 0.05f);
    EXPECT_NEAR(meter().displayLevels[0], 0.0f, 1.0e-6f); // the bar clamps at full scale
    meter().clipResetInputButton.onClick();
    EXPECT_EQ(meter().clipInputLevel, VolumeMeter::floorDb);
}

TEST_F(MeterTest, RateFollowsTheFirstInputChannelAndStaleLevelsFall)
{
    processor.prepareToPlay(48000.0, 256);
    open();
    meter().stopTimer();
    play(0.5f);
    tick();
    EXPECT_TRUE(meter().fastRate);
    EXPECT_EQ(meter().getTimerInterval(), VolumeMeter::fastIntervalMs);

    // 45 quiet ticks in a row slow it down; a loud one brings it back a tick later.
    for (int i = 0; i < 50; ++i)
    {
        play(0.0f);
        tick();
    }
    EXPECT_FALSE(meter().fastRate);
    EXPECT_EQ(meter().getTimerInterval(), VolumeMeter::slowIntervalMs);
    play(0.5f);
    tick();
    EXPECT_FALSE(meter().fastRate);
    play(0.5f);
    tick();
    EXPECT_TRUE(meter().fastRate);

    // Regression: with nothing published (bypass, a stopped transport) the bars froze; after
    // two ticks without a publication they fall as for silence.
    const float shown = meter().displayLevels[0];
    ASSERT_GT(shown, -7.0f);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_LT(meter().displayLevels[0], shown - 2.9f);
}

TEST_F(MeterTest, MonoShowsInputOnBothInputBarsAndOutputOnBothOutputBars)
{
    useLayout(processor, juce::AudioChannelSet::mono());
    setParam(processor, ParamIds::outputGain, -20.0f);
    processor.prepareToPlay(48000.0, 256);
    open();
    meter().stopTimer();
    for (int i = 0; i < 4; ++i)
        play(std::pow(10.0f, 3.0f / 20.0f), 1);
    tick();
    EXPECT_NEAR(meter().barLevels[0].current, 0.0f, 1.0e-6f);
    EXPECT_NEAR(meter().barLevels[1].current, 0.0f, 1.0e-6f);
    EXPECT_LT(meter().barLevels[2].current, -10.0f);
    EXPECT_GT(meter().barLevels[2].current, -25.0f);
    EXPECT_EQ(meter().barLevels[3].current, meter().barLevels[2].current);
    EXPECT_NEAR(meter().clipInputLevel, 3.0f, 0.05f);
    EXPECT_EQ(meter().clipOutputLevel, meter().barLevels[2].current); // its own stage: no readout shown
}

TEST_F(EditorTest, ATickRepaintsOnlyTheMetersOwnArea)
{
    open();
    const auto area = editor->ioSegment.volumeMeter.areaToRepaint();
    EXPECT_TRUE(editor->ioSegment.volumeMeter.getLocalBounds().contains(area.getBounds()));
    int pixels = 0;
    for (const auto& rectangle : area)
        pixels += rectangle.getWidth() * rectangle.getHeight();
    EXPECT_LT(pixels, 150 * 410);
    for (const int x : VolumeMeter::barX)
        EXPECT_TRUE(area.containsRectangle(juce::Rectangle<int>(x, 38, 4, 312)));
    // Both readouts.
    EXPECT_TRUE(area.containsRectangle(
        juce::Rectangle<int>(-4, 0, 69, 23).getIntersection(editor->ioSegment.volumeMeter.getLocalBounds())));
    EXPECT_TRUE(area.containsRectangle(juce::Rectangle<int>(73, 0, 69, 23)));
}

TEST(EditorLifetime, OpeningAndClosingManyTimesIsSafe)
{
    // Regression: the bypass attachment outlived its button at every close (a crash or heap
    // corruption); run this under AddressSanitizer to see any use after free.
    VelmoraAudioProcessor processor;
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        if (i % 10 == 0)
            editor->createComponentSnapshot(editor->getLocalBounds());
        setParam(processor, ParamIds::bypass, static_cast<float>(i % 2));
    }
    EXPECT_EQ(getParam(processor, ParamIds::bypass), 1.0f);
}

TEST(EditorLifetime, OpeningTheWindowChangesNoParameter)
{
    // A host counts every value the window reports as an edit of its project (Qtractor marks a
    // saved session modified): opening and laying out the window sets nothing, at any values.
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::outputGain, 8.16f);
    setParam(processor, ParamIds::width, 10.0f);
    setParam(processor, ParamIds::matchLoudness, 1.0f);
    setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
    GestureRecorder recorder;
    processor.addListener(&recorder);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        editor->createComponentSnapshot(editor->getLocalBounds());
    }
    processor.removeListener(&recorder);
    EXPECT_EQ(recorder.changes, 0);
    EXPECT_EQ(recorder.begins, 0);
}

TEST(EditorLifetime, ClosingRunsNoEditorCodeOnHalfDestroyedMembers)
{
    // Regression: as the window's member segments went one by one, each told the window its
    // children changed, and the window read its preset segment after that segment was gone
    // (undefined behaviour; with a choice pending it even applied the preset to half-destroyed
    // controls). The children now let go while every member is whole, and a closing window
    // applies nothing.
    VelmoraAudioProcessor processor;
    auto editor = std::unique_ptr<VelmoraAudioProcessorEditor>(
        static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
    editor->presetSegment.currentPreset = 3; // a choice the window has not applied yet
    editor->presetSegment.presetPending = true;
    const float width = getParam(processor, ParamIds::width);
    editor.reset();
    EXPECT_EQ(getParam(processor, ParamIds::width), width);
}
} // namespace

namespace
{
// Delivers the messages that arrive within the given time (async callbacks, timers).
void pumpMessages(int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < until)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

TEST_F(EditorTest, WidthEqSwitchBandAndKnob)
{
    struct Case
    {
        const char* what;
        bool switchAtOpen;
    };
    for (const auto& c : {Case{"opened on", true}, Case{"opened off", false}})
    {
        setParam(processor, ParamIds::widthEqSwitch, c.switchAtOpen ? 1.0f : 0.0f);
        open();
        auto& eq = editor->eqSegment;
        // Regression: opened with the switch off, the knob stayed enabled (a drag changed Width EQ
        // with no fill shown).
        EXPECT_EQ(eq.eqSlider.isEnabled(), c.switchAtOpen) << c.what;
        EXPECT_EQ(eq.sliderLookAndFeel.isOn, c.switchAtOpen) << c.what;
        EXPECT_EQ(eq.switchOnButton.isVisible(), !c.switchAtOpen) << c.what;

        // Off from the window: band empty, knob disabled, the switch-on button over the band.
        eq.eqSwitch.setToggleState(false, juce::sendNotificationSync);
        snapshot();
        EXPECT_EQ(getParam(processor, ParamIds::widthEqSwitch), 0.0f) << c.what;
        EXPECT_FALSE(eq.eqSlider.isEnabled()) << c.what;
        EXPECT_TRUE(eq.switchOnButton.isVisible()) << c.what;
        EXPECT_EQ(eq.switchOnButton.getBounds(), juce::Rectangle<int>(20, 0, 120, 320)) << c.what;
        // A click on the band switches the EQ on; the fill shows again at the stored value.
        eq.switchOnButton.onClick();
        snapshot();
        EXPECT_EQ(getParam(processor, ParamIds::widthEqSwitch), 1.0f) << c.what;
        EXPECT_TRUE(eq.eqSlider.isEnabled()) << c.what;
        EXPECT_FALSE(eq.switchOnButton.isVisible()) << c.what;
        // From the host: the window follows.
        setParam(processor, ParamIds::widthEqSwitch, 0.0f);
        EXPECT_FALSE(eq.sliderLookAndFeel.isOn) << c.what;
        editor.reset();
    }
}

TEST_F(EditorTest, BypassPillAndCover)
{
    open();
    auto& button = editor->bypassSegment.bypassButton;
    button.setToggleState(true, juce::sendNotificationSync); // a click on the pill
    snapshot();
    EXPECT_EQ(getParam(processor, ParamIds::bypass), 1.0f);
    EXPECT_EQ(editor->bypassSegment.getBounds(), editor->getLocalBounds());
    // The cover lies over every control: a point over the Width knob belongs to it.
    EXPECT_EQ(editor->getComponentAt(360, 240), &button);
    const auto covered = snapshot().getPixelAt(360, 120);
    EXPECT_LT(covered.getBrightness(), 0.5f); // the dark cover

    button.setToggleState(false, juce::sendNotificationSync); // a click anywhere on the cover
    snapshot();
    EXPECT_EQ(getParam(processor, ParamIds::bypass), 0.0f);
    EXPECT_EQ(editor->bypassSegment.getBounds(), juce::Rectangle<int>(533, 23, 86, 44));
    EXPECT_NE(editor->getComponentAt(360, 240), &button);
}

TEST_F(EditorTest, InformationPanelOpensClosesAndOpensTheInstalledManual)
{
    open();
    auto& info = editor->informationSegment;
    juce::StringArray opened;
    info.openAddress = [&](const juce::String& address) { opened.add(address); };

    EXPECT_EQ(editor->getComponentAt(617, 458), &info.infoButton);    // the logo takes the click
    info.infoButton.setToggleState(true, juce::sendNotificationSync); // a click on the logo
    snapshot();
    EXPECT_EQ(info.getBounds(), editor->getLocalBounds());
    EXPECT_EQ(info.panelButton.getBounds(), juce::Rectangle<int>(225, 150, 270, 180));
    EXPECT_EQ(info.manualLinkButton.getBounds(), juce::Rectangle<int>(338, 268, 45, 12));
    EXPECT_TRUE(info.manualLinkButton.isEnabled());
    // A click on the panel lands on the blocker, which does nothing: the panel stays open.
    EXPECT_EQ(editor->getComponentAt(300, 200), &info.panelButton);
    EXPECT_EQ(editor->getComponentAt(360, 274), &info.manualLinkButton);
    EXPECT_EQ(editor->getComponentAt(100, 400), &info.infoButton); // outside: the toggle

    info.manualLinkButton.onClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith("file://")) << opened[0];
    EXPECT_TRUE(opened[0].endsWith("/Brevane-manual.html")) << opened[0];
    EXPECT_TRUE(info.infoButton.getToggleState());

    // Without an installed copy the web address is opened.
    EXPECT_EQ(InformationSegment::manualAddressFor(juce::File("/nonexistent/plugin.so")),
              InformationSegment::manualWebAddress);
    // The packaged CLAP (/usr/lib/clap) finds the package's manual (/usr/share/doc/brevane).
    {
        juce::TemporaryFile rootName;
        const auto root = rootName.getFile();
        const auto manual = root.getChildFile("share/doc/brevane/manual.html");
        ASSERT_TRUE(manual.getParentDirectory().createDirectory());
        ASSERT_TRUE(manual.replaceWithText("<html></html>"));
        EXPECT_EQ(InformationSegment::manualAddressFor(root.getChildFile("lib/clap/Brevane.clap")),
                  juce::URL(manual).toString(false));
        root.deleteRecursively();
    }

    info.infoButton.setToggleState(false, juce::sendNotificationSync); // a click outside the panel
    snapshot();
    EXPECT_EQ(info.getBounds(), juce::Rectangle<int>(522, 443, 190, 30));
    EXPECT_FALSE(info.manualLinkButton.isEnabled());
}

TEST_F(EditorTest, PresetChoicesApplyThePresetsAsGestures)
{
    open();
    GestureRecorder recorder;
    processor.addListener(&recorder);
    auto& presets = editor->presetSegment;
    for (const auto& preset : factoryPresets)
    {
        // Every preset from a state that differs from it in every control.
        setParam(processor, ParamIds::inputGain, -9.0f);
        setParam(processor, ParamIds::outputGain, 9.0f);
        setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
        setParam(processor, ParamIds::width, -4.0f);
        setParam(processor, ParamIds::widthEq, 1.5f);
        setParam(processor, ParamIds::widthEqSwitch, preset.widthEqSwitch ? 0.0f : 1.0f);
        recorder = {};
        presets.menuClosed(preset.id); // the menu's callback with the chosen entry
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), preset.inputGain) << preset.name;
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), preset.outputGain) << preset.name;
        EXPECT_EQ(getParam(processor, ParamIds::ioLinkSwitch) > 0.5f, preset.ioLink) << preset.name;
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), preset.width) << preset.name;
        EXPECT_FLOAT_EQ(getParam(processor, ParamIds::widthEq), preset.widthEq) << preset.name;
        EXPECT_EQ(getParam(processor, ParamIds::widthEqSwitch) > 0.5f, preset.widthEqSwitch) << preset.name;
        EXPECT_EQ(recorder.changesOutsideGestures, 0) << preset.name;
        EXPECT_EQ(recorder.begins, recorder.ends) << preset.name;
        EXPECT_GE(recorder.begins, 5) << preset.name; // at least gains, width, width EQ and one switch
        EXPECT_EQ(presets.currentPreset, preset.id);
    }
    // Dismissed: nothing changes, and nothing will be pre-selected.
    const float width = getParam(processor, ParamIds::width);
    presets.menuClosed(0);
    EXPECT_EQ(presets.currentPreset, 0);
    EXPECT_EQ(getParam(processor, ParamIds::width), width);
    processor.removeListener(&recorder);
}

// The shown menu needs a display: these run in the test command under a virtual one (xvfb-run)
// and are skipped where none is.
class EditorOnDisplay : public EditorTest
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        // The menu lists the user's own presets: none here, whatever the user running the tests has.
        ASSERT_TRUE(config.getFile().createDirectory());
        testplatform::setEnvironment("XDG_CONFIG_HOME", config.getFile().getFullPathName().toRawUTF8());
    }
    juce::TemporaryFile config;
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages(50);
        testplatform::unsetEnvironment("XDG_CONFIG_HOME");
        config.getFile().deleteRecursively();
    }
};

TEST_F(EditorOnDisplay, MenuPreselectsTheLastChoiceAndLivesInItsAnchor)
{
    open();
    auto& presets = editor->presetSegment;
    presets.menuClosed(3);
    presets.showPresetMenu();
    ASSERT_TRUE(presets.isMenuOpen());
    EXPECT_EQ(editor->getNumChildComponents(), 11); // the anchor, topmost but for the tooltips
    const auto* anchor = editor->getChildComponent(9);
    // The square below the button, taller now that the menu offers Undo after the choice above.
    EXPECT_EQ(anchor->getBounds(), juce::Rectangle<int>(79, 55, 180, 7 + 5 * 25 + 9 + 25 + 9 + 25 + 7 + 70));
    for (int i = 0; i < 7; ++i)
    {
        auto* entry = presets.menuEntry(i);
        ASSERT_NE(entry, nullptr);
        auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*>(entry->getParentComponent());
        ASSERT_NE(wrapper, nullptr) << i;
        EXPECT_EQ(wrapper->isItemHighlighted(), i == 3) << i; // entry 3 is "Super Wide"
        EXPECT_TRUE(anchor->isParentOf(entry)) << i;
        // A click chooses an entry and closes the menu; on a spacer it chooses nothing.
        EXPECT_EQ(wrapper->isTriggeredAutomatically(), entry->kind == 2) << i;
    }
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(100); // the callback with 0
    EXPECT_FALSE(presets.isMenuOpen());
    EXPECT_EQ(presets.currentPreset, 0);
    EXPECT_EQ(editor->getNumChildComponents(), 10); // the anchor is gone
}

TEST_F(EditorOnDisplay, ClosingTheWindowWithTheMenuOpenIsSafe)
{
    // Regression: the menu was shown modally and waited for; a host closing the window meanwhile
    // left the steps after the wait writing into freed objects. Now the callback finds the
    // segment gone and does nothing.
    open();
    editor->presetSegment.showPresetMenu();
    ASSERT_TRUE(editor->presetSegment.isMenuOpen());
    const float width = getParam(processor, ParamIds::width);
    editor.reset();
    pumpMessages(100); // the dismissed menu's callback arrives
    EXPECT_EQ(getParam(processor, ParamIds::width), width);
    open(); // and a new window works
    editor->presetSegment.showPresetMenu();
    EXPECT_TRUE(editor->presetSegment.isMenuOpen());
    editor->presetSegment.menuClosed(2);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 3.0f);
}

TEST(PresetMenuLook, EntriesAndBackground)
{
    // The menu draws its translucent rounded panel (or, where windows cannot be translucent, the
    // same colours as they look over the window's panel), and entries their own text and pill.
    PresetPopupMenuLaF look;
    juce::Image image(juce::Image::ARGB, 95, 139, true);
    {
        juce::Graphics g(image);
        look.drawPopupMenuBackground(g, 95, 139);
    }
    const auto middle = image.getPixelAt(47, 70);
    EXPECT_LT(middle.getBrightness(), 0.4f);
    if (juce::Desktop::canUseSemiTransparentWindows())
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // the rounded corner shows what is behind
    else
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 255); // opaque, the panel colour in the corner
    EXPECT_EQ(look.getPopupMenuBorderSize(), 0);

    PresetCustomComponent entry("Super Wide", 2), spacer("", 1);
    int w = 0, h = 0;
    entry.getIdealSize(w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(95, 25));
    spacer.getIdealSize(w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(95, 7));
}
// The editor's controls with the titles screen readers read.
std::vector<std::pair<juce::Component*, juce::String>> titledControls(VelmoraAudioProcessorEditor& editor)
{
    return {{&editor.ioSegment.inputSlider, ParamIds::inputGain},
            {&editor.ioSegment.outputSlider, ParamIds::outputGain},
            {&editor.ioSegment.linkButton, ParamIds::ioLinkSwitch},
            {&editor.widthSegment.widthSlider, ParamIds::width},
            {&editor.eqSegment.eqSlider, ParamIds::widthEq},
            {&editor.eqSegment.eqSwitch, ParamIds::widthEqSwitch},
            {&editor.bypassSegment.bypassButton, ParamIds::bypass},
            {&editor.imageSegment.monoButton, "Mono check"},
            {&editor.imageSegment.matchButton, ParamIds::matchLoudness},
            {&editor.presetSegment.presetButton, "Presets"},
            {&editor.informationSegment.infoButton, "Information"},
            {&editor.informationSegment.manualLinkButton, "User manual"},
            {editor.informationSegment.zoomChoice.options[0].get(), "Zoom 100 %"},
            {editor.informationSegment.zoomChoice.options[3].get(), "Zoom 200 %"}};
}

// Every control is titled, reachable by Tab, and a click never takes the keyboard from the host.
TEST_F(EditorTest, ControlsAreTitledReachableByTabAndNeverGrabTheKeyboardOnAClick)
{
    open();
    for (const auto& [control, title] : titledControls(*editor))
    {
        EXPECT_EQ(control->getTitle(), title);
        // A disabled control (the manual's link while the panel is closed) is skipped by Tab, and
        // so is a hidden one (the zoom row).
        EXPECT_EQ(control->getWantsKeyboardFocus(), control->isEnabled()) << title;
        EXPECT_FALSE(control->getMouseClickGrabsKeyboardFocus()) << title;
        EXPECT_GT(control->getExplicitFocusOrder(), 0) << title;
    }
    EXPECT_TRUE(editor->ioSegment.volumeMeter.readingsText().startsWith("Input L -inf dB, R -inf dB"));
    // What only catches clicks never takes the keyboard either.
    const juce::Component* catchers[] = {&editor->backgroundButton, &editor->eqSegment.switchOnButton,
                                         &editor->informationSegment.panelButton,
                                         &editor->widthSegment.valueLabel, &editor->bypassSegment};
    for (const auto* catcher : catchers)
    {
        EXPECT_FALSE(catcher->getWantsKeyboardFocus()) << catcher->getTitle();
        EXPECT_FALSE(catcher->getMouseClickGrabsKeyboardFocus()) << catcher->getTitle();
    }
}

struct KeyCase
{
    const char* id;
    int keyCode;
    float before, after;
};

// The keyboard table: arrows by the key step, Page keys by ten, Home and End to the ends.
TEST_F(EditorTest, KeysMoveKnobsAndSlidersAndToggleSwitches)
{
    open();
    auto& keys = editor->keyboard;
    const KeyCase cases[] = {
        {ParamIds::width, juce::KeyPress::upKey, 2.0f, 2.1f},
        {ParamIds::width, juce::KeyPress::leftKey, 2.0f, 1.9f},
        {ParamIds::width, juce::KeyPress::pageUpKey, 2.0f, 3.0f},
        {ParamIds::width, juce::KeyPress::pageDownKey, -14.5f, -15.0f},
        {ParamIds::width, juce::KeyPress::homeKey, 2.0f, -15.0f},
        {ParamIds::width, juce::KeyPress::endKey, 2.0f, 15.0f},
        {ParamIds::inputGain, juce::KeyPress::downKey, 0.0f, -0.1f},
        {ParamIds::outputGain, juce::KeyPress::pageUpKey, 0.0f, 1.0f},
        {ParamIds::widthEq, juce::KeyPress::rightKey, 3.0f, 3.1f},
        {ParamIds::widthEq, juce::KeyPress::endKey, 3.0f, 4.0f},
    };
    auto sliderFor = [this](const juce::String& id) -> juce::Slider&
    {
        if (id == ParamIds::width)
            return editor->widthSegment.widthSlider;
        if (id == ParamIds::widthEq)
            return editor->eqSegment.eqSlider;
        return id == ParamIds::inputGain ? editor->ioSegment.inputSlider : editor->ioSegment.outputSlider;
    };
    for (const auto& c : cases)
    {
        setParam(processor, c.id, c.before);
        auto& slider = sliderFor(c.id);
        EXPECT_TRUE(keys.keyPressed(juce::KeyPress(c.keyCode), &slider)) << c.id;
        EXPECT_NEAR(getParam(processor, c.id), c.after, 1e-4) << c.id << " key " << c.keyCode;
    }

    // Space toggles a switch; Escape closes the information panel.
    ASSERT_EQ(getParam(processor, ParamIds::bypass), 0.0f);
    keys.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey), &editor->bypassSegment.bypassButton);
    EXPECT_EQ(getParam(processor, ParamIds::bypass), 1.0f);
    editor->informationSegment.infoButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(
        keys.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &editor->widthSegment.widthSlider));
    EXPECT_FALSE(editor->informationSegment.infoButton.getToggleState());
    // Keys with a modifier are the host's.
    EXPECT_FALSE(keys.keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0),
                                 &editor->widthSegment.widthSlider));
}

// On a screen: Tab walks the controls in the window's order with the gold mark around the one
// that has the keyboard, and every control's accessibility handler reads its title and its value
// or state; the meters and the information panel read their text.
TEST_F(EditorOnDisplay, TheFocusIsMarkedAndHandlersReadTitlesValuesAndText)
{
    open();
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar |
                         juce::ComponentPeer::windowAppearsOnTaskbar);
    pumpMessages(50);
    ASSERT_TRUE(editor->isShowing());

    auto& width = editor->widthSegment.widthSlider;
    EXPECT_EQ(editor->focusMark.marked(), nullptr);
    width.grabKeyboardFocus();
    pumpMessages(20); // the desktop reports focus changes just after them
    ASSERT_TRUE(width.hasKeyboardFocus(false));
    EXPECT_EQ(editor->focusMark.marked(), &width);
    // The mark is drawn: the outline's top is gold, and it surrounds the knob.
    const auto outline = editor->focusMark.outline();
    EXPECT_TRUE(outline.contains(editor->getLocalArea(&width, width.getLocalBounds()).toFloat()));
    const auto top =
        snapshot().getPixelAt(juce::roundToInt(outline.getCentreX()), juce::roundToInt(outline.getY()));
    const auto gold = juce::Colour(FocusMark::colour);
    EXPECT_LT(std::abs(top.getRed() - gold.getRed()) + std::abs(top.getGreen() - gold.getGreen()) +
                  std::abs(top.getBlue() - gold.getBlue()),
              60)
        << top.toDisplayString(false);
    // Tab goes on to the next control of the window's order (Width, then the Mono check below
    // it), back again, and skips what is hidden (the zoom row of the closed panel); the mark
    // follows.
    width.moveKeyboardFocusToSibling(true);
    pumpMessages(20);
    EXPECT_EQ(editor->focusMark.marked(), &editor->imageSegment.monoButton);
    editor->imageSegment.monoButton.moveKeyboardFocusToSibling(false);
    pumpMessages(20);
    EXPECT_EQ(editor->focusMark.marked(), &width);
    editor->informationSegment.infoButton.grabKeyboardFocus();
    editor->informationSegment.infoButton.moveKeyboardFocusToSibling(true);
    pumpMessages(20);
    EXPECT_EQ(editor->focusMark.marked(), &editor->ioSegment.volumeMeter.clipResetInputButton);

    editor->informationSegment.infoButton.setToggleState(true, juce::sendNotificationSync);
    snapshot(); // lays out the open panel
    for (const auto& [control, title] : titledControls(*editor))
    {
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE(handler, nullptr) << title;
        EXPECT_EQ(handler->getTitle(), title);
        if (auto* slider = dynamic_cast<juce::Slider*>(control))
        {
            ASSERT_NE(handler->getValueInterface(), nullptr) << title;
            EXPECT_EQ(handler->getValueInterface()->getCurrentValue(), slider->getValue()) << title;
        }
        else if (auto* button = dynamic_cast<juce::Button*>(control); button->isToggleable())
        {
            EXPECT_TRUE(handler->getCurrentState().isCheckable()) << title;
            EXPECT_EQ(handler->getCurrentState().isChecked(), button->getToggleState()) << title;
        }
    }
    auto* meter = editor->ioSegment.volumeMeter.getAccessibilityHandler();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->getValueInterface()->isReadOnly());
    EXPECT_EQ(meter->getValueInterface()->getCurrentValueAsString(),
              editor->ioSegment.volumeMeter.readingsText());
    auto* panel = editor->informationSegment.panelButton.getAccessibilityHandler();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_TRUE(panel->getValueInterface()->getCurrentValueAsString().contains("Version 1.0.0"));
    editor->removeFromDesktop();
}

// The stereo image row: the Mono check sums the output while on (shown on its switch) and goes off
// with the window; Match Loudness is the parameter; with audio the goniometer and the correlation
// meter show the output, without it they rest, and closing the window stops the feed.
TEST_F(EditorTest, StereoImageRowShowsTheOutputAndItsSwitchesWork)
{
    open();
    auto& row = editor->imageSegment;
    ASSERT_TRUE(processor.getOutputFeed().isReading());
    processor.prepareToPlay(48000.0, 512);

    row.monoButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(processor.isMonoCheckOn());
    row.matchButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(getParam(processor, ParamIds::matchLoudness), 1.0f);
    setParam(processor, ParamIds::matchLoudness, 0.0f);
    EXPECT_FALSE(row.matchButton.getToggleState()) << "the switch follows the host";

    // Mono check on: the output is mono, correlation +1, every point on the mid axis.
    for (int frame = 0; frame < 3; ++frame) // past the mono check's fade and the meter's average
    {
        auto signal = makeNoise(2, 9600, 0.5f, 12 + frame);
        processInBlocks(processor, signal, {512});
        row.tick();
    }
    ASSERT_TRUE(row.hasSignal());
    EXPECT_NEAR(row.correlation.correlation(), 1.0, 1e-3);
    const auto image = snapshot();
    const auto rowOrigin = row.getPosition();
    const auto scope = row.scopeArea() + rowOrigin;
    const auto onAxis = image.getPixelAt(scope.getCentreX(), scope.getCentreY() - 8);
    const auto offAxis = image.getPixelAt(scope.getCentreX() + 14, scope.getCentreY() - 8);
    EXPECT_GT(onAxis.getBrightness(), offAxis.getBrightness() + 0.1f) << "points on the mid axis";
    // The reading's bar reaches +1.
    const int barY = (row.scaleArea() + rowOrigin).getY() + 20;
    const auto atOne = image.getPixelAt(juce::roundToInt(row.troughX(0.95)) + rowOrigin.x, barY);
    EXPECT_GT(atOne.getBlue(), atOne.getRed() + 30) << atOne.toDisplayString(false);

    // Off, with a wide setting: the correlation falls below +1.
    row.monoButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(processor.isMonoCheckOn());
    setParam(processor, ParamIds::width, 15.0f);
    for (int frame = 0; frame < 10; ++frame)
    {
        auto more = makeNoise(2, 1600, 0.5f, 20 + frame);
        processInBlocks(processor, more, {512});
        row.tick();
    }
    EXPECT_LT(row.correlation.correlation(), 0.9);
    EXPECT_TRUE(row.readingsText().startsWith("Correlation ") && row.readingsText().contains(", lowest "))
        << row.readingsText();

    // Silence: after half a second the displays rest and read "no signal".
    for (int frame = 0; frame < StereoImageSegment::restAfterFrames; ++frame)
        row.tick();
    EXPECT_FALSE(row.hasSignal());
    EXPECT_EQ(row.readingsText(), "Correlation: no signal");

    row.monoButton.setToggleState(true, juce::sendNotificationSync);
    editor.reset();
    EXPECT_FALSE(processor.isMonoCheckOn()) << "nobody bounces in mono by mistake";
    EXPECT_FALSE(processor.getOutputFeed().isReading());
}
} // namespace

// Regression: with the window open, every automated change from the host's audio thread posted a
// message from that thread (the framework's attachments), which allocates there.
TEST_F(EditorTest, AutomationFromAnotherThreadAllocatesNothingThereAndReachesTheControlsOnTheTimer)
{
    open();
    auto& width = *processor.valueTreeState.getParameter(ParamIds::width);
    auto& bypass = *processor.valueTreeState.getParameter(ParamIds::bypass);
    long allocations = -1;
    std::thread audio(
        [&]
        {
            const ScopedAllocationCounter counter;
            for (int i = 0; i < 100; ++i)
            {
                width.setValueNotifyingHost(width.convertTo0to1(static_cast<float>(i % 30 - 15)));
                bypass.setValueNotifyingHost(static_cast<float>(i % 2));
            }
            width.setValueNotifyingHost(width.convertTo0to1(7.0f));
            bypass.setValueNotifyingHost(1.0f);
            allocations = counter.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0);

    // Nothing moved yet: the controls follow on the message thread, at the editor's next tick.
    EXPECT_NE(editor->widthSegment.widthSlider.getValue(), 7.0);
    editor->followParameters();
    EXPECT_DOUBLE_EQ(editor->widthSegment.widthSlider.getValue(), 7.0);
    EXPECT_TRUE(editor->bypassSegment.bypassButton.getToggleState());

    // A change on the message thread (a restored state, a host's own control) moves it at once.
    setParam(processor, ParamIds::width, -3.0f);
    EXPECT_DOUBLE_EQ(editor->widthSegment.widthSlider.getValue(), -3.0);
}

// Tooltips name each control and its value; the preset menu is wide enough for its longest name;
// Shift or Ctrl turns the wheel a tenth as far as a plain notch.
TEST_F(EditorTest, TooltipsMenuWidthAndFineWheel)
{
    open();
    setParam(processor, ParamIds::width, 7.0f);
    setParam(processor, ParamIds::bypass, 0.0f);
    editor->followParameters();
    EXPECT_EQ(EditorTooltips::describe(editor->widthSegment.widthSlider), "Width: 7.0");
    EXPECT_EQ(EditorTooltips::describe(editor->bypassSegment.bypassButton), "Bypass: off");
    EXPECT_EQ(EditorTooltips::describe(editor->presetSegment.presetButton), "Presets");
    EXPECT_EQ(EditorTooltips::describe(editor->backgroundButton), "");
    EXPECT_EQ(EditorTooltips::describe(editor->imageSegment), ""); // titled for screen readers, no control

    const auto font = editorassets::font(13.0f);
    const float menuWidth = PresetCustomComponent::widthFor({"Default", "Extremely Wide"});
    EXPECT_GE(menuWidth - 7.0f - 4.0f, font.getStringWidthFloat("Extremely Wide"));
    EXPECT_EQ(PresetCustomComponent::widthFor({"Default"}), PresetCustomComponent::defaultWidth);

    auto& width = editor->widthSegment.widthSlider;
    juce::MouseWheelDetails notch{0.0f, 1.0f, false, false, false};
    const auto at = [&](juce::ModifierKeys mods)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, mods, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, &width, &width, juce::Time::getCurrentTime(),
                                {10.0f, 10.0f}, juce::Time::getCurrentTime(), 0, false);
    };
    const double before = width.getValue();
    width.mouseWheelMove(at(juce::ModifierKeys::shiftModifier), notch);
    const double fine = width.getValue() - before;
    width.mouseWheelMove(at({}), notch);
    const double plain = width.getValue() - before - fine;
    EXPECT_GT(fine, 0.0);
    EXPECT_NEAR(fine, plain * FineSlider::fineFactor, width.getInterval() + 1e-6) << fine << " " << plain;
}
