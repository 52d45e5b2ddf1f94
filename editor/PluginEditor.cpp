/*
 * Builds the plug-in's window, ties its controls to the parameters and carries out the preset,
 * undo and zoom commands. Eight links keep controls and parameters in step; the timer and
 * followParameters() pick up changes made on other threads. The editor also listens to the two
 * gain sliders itself, so that a linked gain can follow the user's drag. Bounds are set in
 * paint(), so whatever opens or closes a full-window panel has to ask for a repaint. Zoom and host
 * scale act only through the framework's transform, and the layout keeps its own fixed scale.
 * Teardown depends on order: links first, then children.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorSettings.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"

// Shared by all editors in the process; each constructor writes its own drawing scale here.
float uiScale = 1.0f;

namespace
{
// The framework's text box is off because the window shows values its own way, the gains for
// instance inside their thumbs.
void setStyleWithoutTextBox(juce::Slider& slider, juce::Slider::SliderStyle style)
{
    slider.setSliderStyle(style);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
}
} // namespace

// Order matters here. Each slider gets its style and its link before its value is read, the scales
// are set before anything is painted, and the timer starts last, once all it may touch exists.
VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor(VelmoraAudioProcessor& processor,
                                                         juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor(processor), audioProcessor(processor), valueTreeState(state),
      ioSegment(&processor), imageSegment(processor), presetSegment(this),
      compareSegment(processor.compareSlots), history(processor, state),
      keyboard(
          [this]
          {
              // Closes the information panel and reports whether it had been open, so the caller
              // knows if there was anything to close.
              const bool open = informationSegment.infoButton.getToggleState();
              informationSegment.infoButton.setToggleState(false, juce::sendNotificationSync);
              return open;
          })
{
    backgroundImage = editorassets::Picture(BinaryData::background_png, BinaryData::background_pngSize);

    // Added first, so it lies beneath all other children and gets only the clicks that none of
    // them takes.
    addAndMakeVisible(backgroundButton);
    backgroundButton.onClick = [this] { widthSegment.valueLabel.setVisible(false); };
    addAndMakeVisible(presetSegment);
    addAndMakeVisible(compareSegment);
    // An A/B switch, many parameters, is one step to undo.
    compareSegment.runAsOneStep = [this](std::function<void()> change)
    {
        history.beginGroup();
        change();
        history.endGroup();
    };
    presetSegment.canUndo = [this] { return history.canUndo(); };
    presetSegment.canRedo = [this] { return history.canRedo(); };
    addAndMakeVisible(ioSegment);

    setStyleWithoutTextBox(ioSegment.inputSlider, juce::Slider::LinearVertical);
    // A link moves its control to the parameter's value as it is made. The parameter pointer is
    // dereferenced unchecked, so each ID used here must exist in the state.
    inputGainAttachment =
        std::make_unique<SliderLink>(*state.getParameter(ParamIds::inputGain), ioSegment.inputSlider);
    setStyleWithoutTextBox(ioSegment.outputSlider, juce::Slider::LinearVertical);
    outputGainAttachment =
        std::make_unique<SliderLink>(*state.getParameter(ParamIds::outputGain), ioSegment.outputSlider);
    ioLinkAttachment =
        std::make_unique<ButtonLink>(*state.getParameter(ParamIds::ioLinkSwitch), ioSegment.linkButton);

    ioSegment.inputSlider.addListener(this);
    ioSegment.outputSlider.addListener(this);
    // Read after the links have set the sliders. These are the starting points for the first
    // linked drag; an older value would make the other gain jump by the difference.
    lastInputGain = ioSegment.inputSlider.getValue();
    lastOutputGain = ioSegment.outputSlider.getValue();

    addAndMakeVisible(widthSegment);
    setStyleWithoutTextBox(widthSegment.widthSlider, juce::Slider::RotaryVerticalDrag);
    widthAttachment =
        std::make_unique<SliderLink>(*state.getParameter(ParamIds::width), widthSegment.widthSlider);

    addAndMakeVisible(imageSegment);
    matchLoudnessAttachment =
        std::make_unique<ButtonLink>(*state.getParameter(ParamIds::matchLoudness), imageSegment.matchButton);

    addAndMakeVisible(eqSegment);
    setStyleWithoutTextBox(eqSegment.eqSlider, juce::Slider::RotaryVerticalDrag);
    widthEqAttachment =
        std::make_unique<SliderLink>(*state.getParameter(ParamIds::widthEq), eqSegment.eqSlider);
    widthEqSwitchAttachment =
        std::make_unique<ButtonLink>(*state.getParameter(ParamIds::widthEqSwitch), eqSegment.eqSwitch);
    // The band's look and the knob's enabled state both follow the switch from the start.
    eqSegment.sliderLookAndFeel.isOn = eqSegment.eqSwitch.getToggleState();
    eqSegment.eqSlider.setEnabled(eqSegment.eqSwitch.getToggleState());

    addAndMakeVisible(informationSegment);
    informationSegment.infoButton.onStateChange = [this]
    {
        // The screen may have changed since the window opened.
        if (informationSegment.infoButton.getToggleState())
            informationSegment.zoomChoice.offerOnly([this](float z) { return zoomFits(z); });
        // The repaint is also the layout: paint() stretches the segment over the window while the
        // panel is open and shrinks it back afterwards. The bypass button below needs its repaint
        // for the same reason.
        repaint();
    };
    addAndMakeVisible(bypassSegment);
    bypassSegment.bypassButton.onStateChange = [this] { repaint(); };
    bypassAttachment =
        std::make_unique<ButtonLink>(*state.getParameter(ParamIds::bypass), bypassSegment.bypassButton);

    // The size stays at this one scale; zoom and host scale are applied later by applyScale() as a
    // transform.
    setSize(editorassets::scaled(windowWidth, scale), editorassets::scaled(windowHeight, scale));

    ioSegment.scale = ioSegment.sliderLookAndFeel.scale = ioSegment.linkButton.scale =
        ioSegment.volumeMeter.scale = scale;
    auto& meter = ioSegment.volumeMeter;
    // Unlike the panels, which paint() places, the two reset buttons get their bounds once, here.
    // They are relative to the meter, which starts at the panel's top left corner.
    meter.clipResetInputButton.setBounds(editorassets::scaled(-4.0f, meter.scale), 0,
                                         editorassets::scaled(69.0f, meter.scale),
                                         editorassets::scaled(23.0f, meter.scale));
    meter.clipResetOutputButton.setBounds(editorassets::scaled(73.0f, meter.scale), 0,
                                          editorassets::scaled(69.0f, meter.scale),
                                          editorassets::scaled(23.0f, meter.scale));
    presetSegment.scale = presetSegment.presetButton.scale = scale;
    bypassSegment.scale = bypassSegment.bypassButton.scale = scale;
    informationSegment.scale = informationSegment.infoButton.scale = scale;
    eqSegment.scale = eqSegment.eqSwitch.scale = eqSegment.sliderLookAndFeel.scale = scale;
    uiScale = scale;
    widthSegment.scale = widthSegment.sliderLookAndFeel.scale = scale;
    widthSegment.valueLabel.setFont(editorassets::font(17.0f * scale));

    // In Tab order, the window from left to right: every control is titled with its parameter's
    // name (or what it does) and operable by keys (EditorKeyboard.h).
    keyboard.attach(presetSegment.presetButton, "Presets");
    keyboard.attach(compareSegment.switchButton, "A/B compare");
    keyboard.attach(compareSegment.copyButton, "Copy A to B");
    compareSegment.refresh();
    keyboard.attach(ioSegment.inputSlider, ParamIds::inputGain, 0.1);
    keyboard.attach(ioSegment.linkButton, ParamIds::ioLinkSwitch);
    keyboard.attach(ioSegment.outputSlider, ParamIds::outputGain, 0.1);
    keyboard.attach(widthSegment.widthSlider, ParamIds::width, 0.1);
    keyboard.attach(imageSegment.monoButton, "Mono check");
    keyboard.attach(imageSegment.matchButton, ParamIds::matchLoudness);
    keyboard.attach(bypassSegment.bypassButton, ParamIds::bypass);
    keyboard.attach(eqSegment.eqSlider, ParamIds::widthEq, 0.1);
    keyboard.attach(eqSegment.eqSwitch, ParamIds::widthEqSwitch);
    keyboard.attach(informationSegment.infoButton, "Information");
    keyboard.attach(informationSegment.manualLinkButton, "User manual");
    for (auto& option : informationSegment.zoomChoice.options)
        keyboard.attach(*option, option->getTitle());
    keyboard.attach(ioSegment.volumeMeter.clipResetInputButton, "Reset input peak");
    keyboard.attach(ioSegment.volumeMeter.clipResetOutputButton, "Reset output peak");
    ioSegment.volumeMeter.setTitle("Levels");
    // The clickable background is no control; nothing that is not a control takes the keyboard,
    // and Tab follows the order above.
    backgroundButton.setAccessible(false);
    keyboard.keepOthersFromTheKeyboard(*this);
    // A panel over the whole window keeps Tab inside it: the bypass cover, then the information panel.
    keyboard.scope = [this]() -> juce::Component*
    {
        // The dialog is asked first, since it can open while one of the other two covers the
        // window. A null result means that no panel narrows the Tab order.
        if (dialog.isOpen())
            return &dialog;
        if (bypassSegment.bypassButton.getToggleState())
            return &bypassSegment;
        if (informationSegment.infoButton.getToggleState())
            return &informationSegment;
        return nullptr;
    };
    // The editor has no parent window yet at this point; parentHierarchyChanged() repeats the call
    // once it gets one.
    keyboard.followWindow(*this);
    keyboard.shortcuts = [this](const juce::KeyPress& key)
    {
        // Ctrl (Cmd on macOS) with Z undoes, with Shift+Z or Y redoes. Alt combinations are left
        // alone, and so is everything while the dialog is open, so that no parameter changes
        // behind a question.
        const auto mods = key.getModifiers();
        if (!mods.isCommandDown() || mods.isAltDown() || dialog.isOpen())
            return false;
        // The key code may arrive as a capital or a small letter, so both are brought to one form
        // before comparing.
        const auto code =
            juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
        // Returns what the history reports, so a key that undid nothing counts as unused.
        if (code == 'z')
            return mods.isShiftDown() ? redo() : undo();
        if (code == 'y' && !mods.isShiftDown())
            return redo();
        return false;
    };
    // A child that is no focus container itself asks its parents for the Tab order; the search
    // ends here, at createKeyboardFocusTraverser().
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    hostKeyboard = std::make_unique<HostKeyboard>(*this, processor.wrapperType !=
                                                             juce::AudioProcessor::wrapperType_Standalone);

    setResizable(false, false);

    // The loop below steps down the list one entry at a time. The test against front() keeps
    // std::prev from stepping before the beginning, so the smallest zoom stays even when it does
    // not fit. The reduced zoom is not saved, so the remembered one comes back on a larger screen.
    zoom = editorsettings::loadZoom();
    // A remembered zoom too large for this screen (another screen, or a smaller one now) gives
    // way to the largest that fits.
    while (zoom > editorsettings::zooms.front() && !zoomFits(zoom))
        zoom = *std::prev(std::find(editorsettings::zooms.begin(), editorsettings::zooms.end(), zoom));
    informationSegment.zoomChoice.setCurrent(zoom);
    informationSegment.zoomChoice.offerOnly([this](float z) { return zoomFits(z); });
    informationSegment.zoomChoice.onChoose = [this](float chosen)
    {
        // Only a choice made in the zoom row is saved; setZoom() by itself writes nothing.
        setZoom(chosen);
        editorsettings::saveZoom(chosen);
    };
    applyScale();
    // At 30 ticks a second, a change from the host's automation shows after about 33 ms at most,
    // as long as the message thread is free.
    startTimerHz(30);
}

// Moves every control whose parameter another thread has changed; for the others it costs one
// atomic exchange. There are two loops because slider and button links are unrelated types. A new
// link must be added to one of them, or its control will not follow automation.
void VelmoraAudioProcessorEditor::followParameters()
{
    for (auto* link : {inputGainAttachment.get(), outputGainAttachment.get(), widthAttachment.get(),
                       widthEqAttachment.get()})
        link->applyPending();
    for (auto* link : {widthEqSwitchAttachment.get(), ioLinkAttachment.get(), bypassAttachment.get(),
                       matchLoudnessAttachment.get()})
        link->applyPending();
}

void VelmoraAudioProcessorEditor::setScaleFactor(float newScale)
{
    // A host's nonsense (zero, negative, not a number) leaves the scale as it was.
    if (!std::isfinite(newScale) || newScale <= 0.0f)
        return;
    // A finite but extreme factor is pulled into the range: 10 becomes 8, and 0.1 becomes 0.25.
    // The user's zoom is kept apart from it, so neither overwrites the other.
    hostScale = juce::jlimit(0.25f, 8.0f, newScale);
    applyScale();
}

void VelmoraAudioProcessorEditor::setZoom(float newZoom)
{
    // A zoom that is not on the list changes nothing. Whether it fits the screen is not checked
    // here; the zoom row is told through offerOnly().
    if (!editorsettings::isOffered(newZoom))
        return;
    zoom = newZoom;
    informationSegment.zoomChoice.setCurrent(zoom);
    applyScale();
}

// Tells whether the window, at host scale times the candidate zoom, fits the part of the screen
// that the desktop leaves free. Host scale 2 and zoom 1.5, for example, need three times
// windowWidth.
bool VelmoraAudioProcessorEditor::zoomFits(float candidate) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // While the constructor runs, the window is not showing yet, so the primary display stands for
    // the one it will open on. Opening the information panel measures again on the real one.
    const auto* display =
        isShowing() ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return true; // no screen to measure: every zoom is allowed
    // Added to the height after scaling, because the title bar around the editor does not grow
    // with its transform.
    constexpr int titleBarRoom = 60;
    const float factor = hostScale * candidate;
    const auto area = display->userArea;
    return static_cast<float>(windowWidth) * factor <= static_cast<float>(area.getWidth()) &&
           static_cast<float>(windowHeight) * factor + titleBarRoom <= static_cast<float>(area.getHeight());
}

void VelmoraAudioProcessorEditor::applyScale()
{
    // The framework's transform: the wrappers and the Standalone size the host's window from the
    // transformed bounds, and everything is drawn through it at the device's resolution.
    juce::AudioProcessorEditor::setScaleFactor(hostScale * zoom);
}

// Whatever can call into the window is stopped or detached first, then the links let go of their
// controls, and only then do the children leave. Members are destroyed after this body, in reverse
// order of declaration.
VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor()
{
    // Nobody bounces in mono by mistake: the listening aid goes off with the window.
    audioProcessor.setMonoCheck(false);
    // The listeners and the attachments go first: each removes itself from its control, and some
    // controls (the bypass, information and preset segments' buttons) are members declared after
    // them, which would otherwise be destroyed before they let go of them.
    stopTimer();
    keyboard.detachAll();
    dialog.close(false);
    hostKeyboard.reset();
    bypassAttachment.reset();
    matchLoudnessAttachment.reset();
    ioLinkAttachment.reset();
    widthEqSwitchAttachment.reset();
    widthEqAttachment.reset();
    widthAttachment.reset();
    outputGainAttachment.reset();
    inputGainAttachment.reset();
    // The editor's own listening ends separately from the links'; both must be gone before the
    // sliders are.
    ioSegment.inputSlider.removeListener(this);
    ioSegment.outputSlider.removeListener(this);
    // The children let go of the window while every one of them is still whole: each member
    // child that went later would call childrenChanged on a window whose later members (the
    // preset segment among them) are already gone.
    tearingDown = true;
    removeAllChildren();
}

// Draws the background and places every panel. Bounds that have not changed cost nothing, so this
// can run at each repaint. A panel whose place depends on state moves only when something calls
// repaint().
void VelmoraAudioProcessorEditor::paint(juce::Graphics& g)
{
    backgroundButton.setBounds(getLocalBounds());
    g.fillAll(juce::Colour(0xFFFFFFFF));
    editorassets::drawPicture(g, backgroundImage, 0, 0, getWidth(), getHeight());

    const float s = scale;
    ioSegment.setBounds(editorassets::scaled(38.0f, s), editorassets::scaled(57.0f, s),
                        editorassets::scaled(150.0f, s), editorassets::scaled(410.0f, s));
    // Centred on the window: 155 is half of the panel's width of 310.
    widthSegment.setBounds(static_cast<int>(static_cast<float>(getWidth() / 2) - 155.0f * s),
                           editorassets::scaled(83.0f, s), editorassets::scaled(310.0f, s),
                           editorassets::scaled(310.0f, s));
    imageSegment.setBounds(editorassets::scaled(240.0f, s), editorassets::scaled(394.0f, s),
                           editorassets::scaled(276.0f, s), editorassets::scaled(76.0f, s));
    eqSegment.setBounds(editorassets::scaled(540.0f, s), editorassets::scaled(70.0f, s),
                        editorassets::scaled(160.0f, s), editorassets::scaled(380.0f, s));
    // While bypass is on, the segment covers the window and takes the clicks meant for the
    // controls beneath; otherwise it is only as large as its button.
    if (bypassSegment.bypassButton.getToggleState())
        bypassSegment.setBounds(getLocalBounds());
    else
        bypassSegment.setBounds(editorassets::scaled(533.0f, s), editorassets::scaled(23.0f, s),
                                editorassets::scaled(86.0f, s), editorassets::scaled(44.0f, s));
    if (informationSegment.infoButton.getToggleState())
        informationSegment.setBounds(getLocalBounds());
    else
        informationSegment.setBounds(editorassets::scaled(522.0f, s), editorassets::scaled(443.0f, s),
                                     editorassets::scaled(190.0f, s), editorassets::scaled(30.0f, s));
    presetSegment.setBounds(editorassets::scaled(66.0f, s), editorassets::scaled(23.0f, s),
                            editorassets::scaled(84.0f, s), editorassets::scaled(44.0f, s));
    compareSegment.setBounds(editorassets::scaled(static_cast<float>(CompareSegment::x), s),
                             editorassets::scaled(static_cast<float>(CompareSegment::y), s),
                             editorassets::scaled(static_cast<float>(CompareSegment::width), s),
                             editorassets::scaled(static_cast<float>(CompareSegment::height), s));
    if (dialog.isOpen())
        dialog.setBounds(getLocalBounds());
}

void VelmoraAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    // Drawn here because the framework calls this after the children have been painted; in paint()
    // they would cover the mark.
    focusMark.paint(g);
}

std::unique_ptr<juce::ComponentTraverser> VelmoraAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return keyboard.createTraverser();
}

// Empty because paint() does the layout.
void VelmoraAudioProcessorEditor::resized() {}

void VelmoraAudioProcessorEditor::parentHierarchyChanged()
{
    // Runs when the editor is put into a window or taken out of one, so the keyboard handling can
    // follow the new one. During teardown it has already been detached.
    if (!tearingDown)
        keyboard.followWindow(*this);
}

// Counts the user's open gestures on each gain. A counter, not a flag, lets two gestures overlap,
// by mouse and by key for instance: after two starts and one end, one is still open. Gestures made
// by setAsGesture() are not counted.
void VelmoraAudioProcessorEditor::sliderDragStarted(juce::Slider* slider)
{
    if (settingProgrammatically)
        return;
    if (slider == &ioSegment.inputSlider)
        ++inputGestures;
    else if (slider == &ioSegment.outputSlider)
        ++outputGestures;
}

void VelmoraAudioProcessorEditor::sliderDragEnded(juce::Slider* slider)
{
    if (settingProgrammatically)
        return;
    if (slider == &ioSegment.inputSlider)
        inputGestures = juce::jmax(0, inputGestures - 1);
    else if (slider == &ioSegment.outputSlider)
        outputGestures = juce::jmax(0, outputGestures - 1);
}

// With the link on, the other gain moves by the same amount in the opposite direction. Input
// dragged from -6 to -4 with output at 0 gives 0 - (-4 - -6) = -2.
void VelmoraAudioProcessorEditor::sliderValueChanged(juce::Slider* slider)
{
    auto& input = ioSegment.inputSlider;
    auto& output = ioSegment.outputSlider;
    // Only the user's own gesture on one gain moves the other: a change from the host, a restored
    // state or the link itself only refreshes the remembered values.
    if (!settingProgrammatically && ioSegment.linkButton.getToggleState())
    {
        // The call comes back into this method for the other slider before it returns.
        // settingProgrammatically is set by then, so that inner call only refreshes the remembered
        // values and does not move the first gain back.
        if (slider == &input && inputGestures > 0)
            setAsGesture(output, output.getValue() - (input.getValue() - lastInputGain));
        else if (slider == &output && outputGestures > 0)
            setAsGesture(input, input.getValue() - (output.getValue() - lastOutputGain));
    }
    lastInputGain = input.getValue();
    lastOutputGain = output.getValue();
}

// Sets a slider as if the user had dragged it, so that its link sends the host a beginning, the
// value and an end.
void VelmoraAudioProcessorEditor::setAsGesture(juce::Slider& slider, double value)
{
    // Declared before the gesture and therefore released after it, so the drag's end still finds
    // the flag set. The other way round, sliderDragEnded() would count down a gesture that was
    // never counted up.
    const juce::ScopedValueSetter<bool> programmatic(settingProgrammatically, true);
    const juce::Slider::ScopedDragNotification gesture(slider);
    slider.setValue(value, juce::sendNotificationSync);
}

// The preset segment announces a chosen factory preset by its pending flag, and a change among the
// window's children is the moment it is looked at. Other changes to the children find the flag
// down and do nothing.
void VelmoraAudioProcessorEditor::childrenChanged()
{
    if (tearingDown || !presetSegment.presetPending)
        return;
    // Lowered before the preset is applied, so a further child change cannot apply it twice. A
    // name that matches no factory preset is dropped here as well.
    presetSegment.presetPending = false;
    if (const auto* preset = findFactoryPreset(presetSegment.currentPreset))
    {
        history.beginGroup(); // one step to undo
        applyPreset(preset->inputGain, preset->outputGain, preset->ioLink, preset->width, preset->widthEq,
                    preset->widthEqSwitch);
        history.endGroup();
    }
}

bool VelmoraAudioProcessorEditor::undo()
{
    const bool done = history.undo();
    // Applies at once what would otherwise wait for the next timer tick.
    followParameters();
    return done;
}

bool VelmoraAudioProcessorEditor::redo()
{
    const bool done = history.redo();
    followParameters();
    return done;
}

void VelmoraAudioProcessorEditor::tell(const juce::String& title, const juce::String& message)
{
    // A plain message: no text to type, no label for a confirming button and no callback.
    dialog.show(*this, title, message, std::nullopt, {}, nullptr);
}

void VelmoraAudioProcessorEditor::applyUserPreset(const juce::File& file)
{
    const auto loaded = userpresets::load(file, valueTreeState);
    // A file that could not be read changes nothing; the user is told why.
    if (!loaded.values)
    {
        tell("Preset not loaded", loaded.error);
        return;
    }
    // at() throws for a missing key, so a successful load has to supply all seven IDs read below.
    const auto& v = *loaded.values;
    history.beginGroup(); // one step to undo
    applyPreset(v.at(ParamIds::inputGain), v.at(ParamIds::outputGain), v.at(ParamIds::ioLinkSwitch) > 0.5f,
                v.at(ParamIds::width), v.at(ParamIds::widthEq), v.at(ParamIds::widthEqSwitch) > 0.5f);
    // applyPreset() is shared with the factory presets, which carry no loudness setting, so this
    // one is set separately, inside the same undo step.
    settings::apply(valueTreeState, {{ParamIds::matchLoudness, v.at(ParamIds::matchLoudness)}});
    history.endGroup();
    followParameters();
}

// Asks for a name, then writes the preset, with a second question if the name is taken. The
// answers come later, when the window may be gone, so each callback checks the safe pointer before
// using the editor.
void VelmoraAudioProcessorEditor::askToSave(const juce::String& suggestion)
{
    const juce::Component::SafePointer<VelmoraAudioProcessorEditor> safeThis(this);
    dialog.show(
        *this, "Save preset", "A name for the current settings:", suggestion, "Save",
        [safeThis](bool ok, const juce::String& typed)
        {
            if (safeThis == nullptr || !ok)
                return;
            auto& self = *safeThis;
            const auto name = userpresets::cleanName(typed);
            if (name.isEmpty())
                return self.tell("Preset not saved", "A preset needs a name.");
            const auto file = userpresets::fileFor(name);
            // Captured by value because it may run from the second dialog, after this callback has
            // returned. The settings are captured when it runs, so a replaced preset holds the
            // values at the moment of the confirmation.
            auto write = [safeThis, name]
            {
                if (safeThis == nullptr)
                    return;
                const auto error = userpresets::save(name, settings::capture(safeThis->valueTreeState));
                if (error.isNotEmpty())
                    safeThis->tell("Preset not saved", error);
            };
            if (!file.exists())
                return write();
            self.dialog.show(self, "Replace preset?", "A preset named \"" + name + "\" exists already.",
                             std::nullopt, "Replace",
                             [write](bool replace, const juce::String&)
                             {
                                 if (replace)
                                     write();
                             });
        });
}

// Carries out a command from the preset menu. Fixed commands are compared first; the others are a
// base plus an index into the user presets. An id that matches nothing has no effect.
void VelmoraAudioProcessorEditor::presetCommand(int id)
{
    const auto& users = presetSegment.users;
    auto user = [&users](int index) -> const userpresets::Entry*
    {
        // Lets one id be tried against each base in turn. With three presets, userBase + 2 is the
        // last one and userBase + 3 gives null. The bases must therefore lie further apart than
        // the number of presets.
        return index >= 0 && index < static_cast<int>(users.size()) ? &users[static_cast<size_t>(index)]
                                                                    : nullptr;
    };
    const juce::Component::SafePointer<VelmoraAudioProcessorEditor> safeThis(this);

    if (id == PresetSegment::undoId)
        undo();
    else if (id == PresetSegment::redoId)
        redo();
    else if (id == PresetSegment::saveId)
        askToSave("My preset");
    else if (const auto* chosen = user(id - PresetSegment::userBase))
        applyUserPreset(chosen->file);
    else if (const auto* renamed = user(id - PresetSegment::renameBase))
        dialog.show(*this, "Rename preset", "A new name for \"" + renamed->name + "\":", renamed->name,
                    "Rename",
                    [safeThis, entry = *renamed](bool ok, const juce::String& typed)
                    {
                        if (safeThis == nullptr || !ok)
                            return;
                        // The callback owns a copy of the entry, since the list it came from may
                        // have changed by the time the user answers.
                        if (const auto error = userpresets::rename(entry, typed); error.isNotEmpty())
                            safeThis->tell("Preset not renamed", error);
                    });
    else if (const auto* deleted = user(id - PresetSegment::deleteBase))
        dialog.show(*this, "Delete preset?", "The preset \"" + deleted->name + "\" will be deleted.",
                    std::nullopt, "Delete",
                    [safeThis, entry = *deleted](bool ok, const juce::String&)
                    {
                        if (safeThis == nullptr || !ok)
                            return;
                        if (const auto error = userpresets::remove(entry); error.isNotEmpty())
                            safeThis->tell("Preset not deleted", error);
                    });
}

// Moves the controls, and their links pass each change on to the parameters. Bypass and loudness
// matching stay as they are. Callers wrap this in a history group, since it makes several
// gestures.
void VelmoraAudioProcessorEditor::applyPreset(float inputGain, float outputGain, bool link, float width,
                                              float widthEq, bool widthEqOn)
{
    // Button attachments send each toggle to the host as one complete gesture already.
    ioSegment.linkButton.setToggleState(false, juce::sendNotificationSync);
    // The gains are set with the link off, and the link takes the preset's state after them.
    // setAsGesture() already holds back the linked move in this window; this order shows the host
    // the same sequence.
    setAsGesture(ioSegment.inputSlider, inputGain);
    setAsGesture(ioSegment.outputSlider, outputGain);
    // The next linked drag is measured from the preset's gains.
    lastInputGain = ioSegment.inputSlider.getValue();
    lastOutputGain = ioSegment.outputSlider.getValue();
    ioSegment.linkButton.setToggleState(link, juce::sendNotificationSync);
    setAsGesture(widthSegment.widthSlider, width);
    // The knob takes the value even while its switch is off, because a disabled slider still
    // accepts setValue().
    setAsGesture(eqSegment.eqSlider, widthEq);
    eqSegment.eqSwitch.setToggleState(widthEqOn, juce::sendNotificationSync);
}
