/*
 * Places, draws and connects the controls along the window's edges. The segments themselves paint
 * nothing: they use paint() to lay out their children, so a new scale or toggle state takes effect
 * at the next repaint. A click on the preset button builds a menu whose anchor and entries are
 * shared by the segment and the menu's callback; the result is stored, flagged and passed to the
 * editor before the segment lets them go. Opening the manual searches for an installed copy and
 * hands the address to a replaceable function.
 */
#include "SideSegments.h"

#include "BinaryData.h"
#include "FactoryPresets.h"
#include "PluginEditor.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/wait.h>
#include <unistd.h>
#endif

using editorassets::drawCentred;

EqSliderLaF::EqSliderLaF()
{
    arcImage = editorassets::Picture(BinaryData::EQ_arc_png, BinaryData::EQ_arc_pngSize);
}

// Angles run clockwise from the top. EqSegment's start angle is larger than its end angle, so a
// rising value moves the edge anticlockwise and shrinks the cover. The bounds passed in are
// ignored: positions are fixed design units times scale.
void EqSliderLaF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;
    // With EqSegment's angles, position 0 gives 2.048, 0.5 gives 1.558 and 1 gives 1.068. Switched
    // off, the angle lies about 0.03 past the start, so the cover reaches further than at position
    // 0, whatever the slider holds.
    const float theta =
        isOn ? rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle) : 2.0797343f;
    editorassets::drawPicture(g, arcImage, editorassets::scaled(-477.0f, s), editorassets::scaled(-127.0f, s),
                              editorassets::scaled(602.0f, s), editorassets::scaled(593.0f, s));
    g.setColour(juce::Colour(editorassets::troughColour));

    // P(angle, r): the point at radius r on the band's circle, centred at (-181.8, 170).
    auto point = [s](double angle, double r) noexcept
    {
        // Taking off a quarter turn converts the angle to the one cos and sin expect: angle 1.5708
        // at radius 259 gives (77.2, 170) before scaling.
        return juce::Point<float>(static_cast<float>(r * std::cos(angle - 1.5708) - 181.8) * s,
                                  static_cast<float>(r * std::sin(angle - 1.5708) + 170.0) * s);
    };
    const float e = rotaryEndAngle;
    // The extra 0.018 rad makes room for the corners: at radius 286 it is about 5.1 units, close
    // to their radius of 5.
    const float t = theta + 0.018f;
    const float cx = -181.8f * s, cy = 170.0f * s;
    juce::Path cover;
    cover.startNewSubPath(point(e, 259.0));
    // Passing false continues the current outline, here and in the arcs below; true would start a
    // separate one and break the cover apart.
    cover.addCentredArc(cx, cy, 291.0f * s, 291.0f * s, 0.0f, e, t, false);
    const auto outerCorner = point(t, 286.0);
    // Turns back a quarter from straight outward to the side facing the end angle. This cuts a
    // concave corner into the cover, so the visible end of the gradient looks rounded.
    cover.addCentredArc(outerCorner.x, outerCorner.y, 5.0f * s, 5.0f * s, 0.0f, t,
                        static_cast<float>(static_cast<double>(theta) - 1.5708 + 0.018), false);
    cover.lineTo(point(theta, 265.0));
    const auto innerCorner = point(t, 265.0);
    cover.addCentredArc(innerCorner.x, innerCorner.y, 5.0f * s, 5.0f * s, 0.0f,
                        static_cast<float>(static_cast<double>(theta) - 1.5708 + 0.018),
                        static_cast<float>(static_cast<double>(theta) - 3.1416 + 0.018), false);
    cover.addCentredArc(cx, cy, 259.0f * s, 259.0f * s, 0.0f, t, e, false);
    cover.closeSubPath();
    g.fillPath(cover);
}

EQToggleBtn::EQToggleBtn()
    : PictureToggleBtn(
          editorassets::Picture(BinaryData::EQ_btn_on_png, BinaryData::EQ_btn_on_pngSize),
          editorassets::Picture(BinaryData::EQ_btn_off_png, BinaryData::EQ_btn_off_pngSize))
{
}

// The switch's toggle state decides; the slider's enabled state and isOn follow it through
// onStateChange. switchOnButton is added last, so it lies over the slider and a click on the
// covered band turns the switch on.
EqSegment::EqSegment()
{
    eqSlider.setLookAndFeel(&sliderLookAndFeel);
    eqSlider.setRotaryParameters(static_cast<float>(startAngle), static_cast<float>(endAngle), true);
    addAndMakeVisible(eqSlider);
    addAndMakeVisible(eqSwitch);
    eqSwitch.onStateChange = [this]
    {
        const bool on = eqSwitch.getToggleState();
        // Both followers are compared: isOn starts true, so the first callback with the switch off
        // gets through and disables the slider.
        if (on == sliderLookAndFeel.isOn && eqSlider.isEnabled() == on)
            return; // hover and press changes of the switch
        sliderLookAndFeel.isOn = on;
        eqSlider.setEnabled(on);
        repaint();
    };
    addAndMakeVisible(switchOnButton);
    switchOnButton.onClick = [this]
    {
        if (!eqSwitch.getToggleState())
        {
            // The notification is needed: it runs onStateChange above, which enables the slider.
            eqSwitch.setToggleState(true, juce::sendNotification);
            repaint();
        }
    };
}

// The slider refers to the look-and-feel without owning it, so the link is cut before the members
// are destroyed.
EqSegment::~EqSegment()
{
    eqSlider.setLookAndFeel(nullptr);
}

void EqSegment::paint(juce::Graphics&)
{
    eqSlider.setBounds(0, 0, getWidth(), editorassets::scaled(330.0f, scale));
    eqSwitch.setBounds(editorassets::scaled(5.0f, scale), editorassets::scaled(310.0f, scale),
                       editorassets::scaled(64.0f, scale), editorassets::scaled(64.0f, scale));
    // While the switch is on, the covering button must be hidden, or it would take the slider's
    // drags.
    if (eqSwitch.getToggleState())
    {
        switchOnButton.setVisible(false);
        return;
    }
    switchOnButton.setVisible(true);
    switchOnButton.setBounds(20, 0, static_cast<int>(static_cast<float>(getWidth()) - 40.0f * scale),
                             editorassets::scaled(320.0f, scale));
}

BypassToggleBtn::BypassToggleBtn()
{
    coverImage = editorassets::Picture(BinaryData::BypassCover_png, BinaryData::BypassCover_pngSize);
    normalImage = editorassets::Picture(BinaryData::bypass1_png, BinaryData::bypass1_pngSize);
    downImage = editorassets::Picture(BinaryData::bypass_down1_png, BinaryData::bypass_down1_pngSize);
}

// Off shows normalImage, or downImage while pressed. On shows the pill with coverImage over it, or
// the pill alone while pressed.
void BypassToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    const bool down = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();
    const editorassets::Picture* centred = down ? (on ? nullptr : &downImage) : (on ? &coverImage : &normalImage);
    if (on)
        editorassets::drawCentredAt(g, normalImage, 576.0f, 45.0f, scale); // the pill at its place
    if (centred != nullptr)
        drawCentred(g, *centred, *this, scale);
}

BypassSegment::BypassSegment()
{
    addAndMakeVisible(bypassButton);
}

void BypassSegment::paint(juce::Graphics&)
{
    bypassButton.setBounds(0, 0, getWidth(), getHeight());
}

InfoToggleBtn::InfoToggleBtn()
{
    panelImage = editorassets::Picture(BinaryData::InfoBg_png, BinaryData::InfoBg_pngSize);
    logoImage = editorassets::Picture(BinaryData::Kestrune_logo_png, BinaryData::Kestrune_logo_pngSize);
    logoHoverImage = editorassets::Picture(BinaryData::Kestrune_logo_down_png,
                                                 BinaryData::Kestrune_logo_down_pngSize);
}

// While on, a press leaves out the panel picture and keeps the logo, which then sits at fixed
// design coordinates instead of the button's centre.
void InfoToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const editorassets::Picture* centred = nullptr;
    if (!on)
        centred = isMouseOver(false) ? &logoHoverImage : &logoImage;
    else if (getState() != juce::Button::buttonDown)
        centred = &panelImage;
    if (on)
        editorassets::drawCentredAt(g, logoImage, 617.0f, 458.0f, scale); // the logo at its place
    if (centred != nullptr)
        drawCentred(g, *centred, *this, scale);
}

juce::String InformationPanel::text()
{
    return juce::String("Brevane, stereo widener. Version ") + JucePlugin_VersionString + ". Kestrune.";
}

std::unique_ptr<juce::AccessibilityHandler> InformationPanel::createAccessibilityHandler()
{
    return editorassets::readOnlyTextHandler(*this, juce::AccessibilityRole::staticText,
                                             [] { return InformationPanel::text(); });
}

// infoButton is added first and fills the segment, so the controls added after it lie in front and
// get their own clicks. zoomChoice stays hidden until paint() finds the panel open.
InformationSegment::InformationSegment() : openAddress(openInBrowser)
{
    addAndMakeVisible(infoButton);
    addAndMakeVisible(panelButton);
    panelButton.setTitle("About Brevane");
    addAndMakeVisible(manualLinkButton);
    addChildComponent(zoomChoice);
    manualLinkButton.onClick = [this] { openUserManual(); };
}

void InformationSegment::paint(juce::Graphics&)
{
    const float s = scale;
    infoButton.setBounds(0, 0, getWidth(), getHeight());
    const bool open = infoButton.getToggleState();
    panelButton.setEnabled(open);
    manualLinkButton.setEnabled(open);
    zoomChoice.setVisible(open);
    if (!open)
        return;
    const int pw = editorassets::scaled(270.0f, s), ph = editorassets::scaled(180.0f, s);
    panelButton.setBounds(getWidth() / 2 - pw / 2, getHeight() / 2 - ph / 2, pw, ph);
    zoomChoice.setBounds(panelButton.getX() + ZoomChoice::leftInPanel, panelButton.getY() + ZoomChoice::topInPanel,
                         ZoomChoice::width, ZoomChoice::height);
    // In a segment 700 wide at scale 1 the panel starts at 350 - 135 = 215 and the link at 215 +
    // 113 = 328. The link's top counts from the segment's top, so moving the panel vertically
    // means changing 268 too.
    manualLinkButton.setBounds(static_cast<int>(static_cast<float>(getWidth() / 2 - pw / 2) + 113.0f * s),
                               editorassets::scaled(268.0f, s), editorassets::scaled(45.0f, s),
                               editorassets::scaled(12.0f, s));
}

// The first existing file wins. For /usr/bin/brevane the third candidate is
// /usr/share/doc/brevane/manual.html. A hit is returned as a file URL, so the same opener can take
// either result.
juce::String InformationSegment::manualAddressFor(const juce::File& binary)
{
    // Beside the binary (the bundles, a build), in a bundle's Resources, or where the Debian
    // package puts it for /usr/bin/brevane.
    for (const auto& candidate :
         {binary.getSiblingFile(manualFileName),
          binary.getParentDirectory().getSiblingFile("Resources").getChildFile(manualFileName),
          binary.getParentDirectory().getSiblingFile("share").getChildFile("doc/brevane/manual.html")})
        if (candidate.existsAsFile())
            return juce::URL(candidate).toString(false);
    return manualWebAddress;
}

// In a plug-in, currentExecutableFile names the plug-in's binary and not the host's, so the search
// starts in the right folder. Calling an empty std::function would throw, hence the check.
void InformationSegment::openUserManual()
{
    if (openAddress)
        openAddress(manualAddressFor(juce::File::getSpecialLocation(juce::File::currentExecutableFile)));
}

// On Linux and BSD the process forks twice: the middle child exits at once and is reaped here, so
// it leaves no zombie. If the first fork fails, nothing opens and no error is reported.
void openInBrowser(const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    // Everything the child needs is made before the fork; between fork and exec it only calls
    // what is safe there. The grandchild belongs to no one, so nothing waits for the browser.
    const std::string argument = address.toStdString();
    const char* const openers[] = {"xdg-open", "x-www-browser"};
    const pid_t child = fork();
    if (child == 0)
    {
        setsid();
        if (fork() == 0)
        {
            for (const char* opener : openers)
            {
                char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(argument.c_str()),
                                      nullptr};
                // execvp returns only on failure, so the loop goes on to the next opener just when
                // this one could not be started.
                execvp(opener, argv);
            }
        }
        // _exit skips the exit handlers and stream buffers copied from the parent process, which
        // must not run or be flushed twice. The grandchild also ends here if neither opener
        // starts.
        _exit(0);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
#else
    juce::URL(address).launchInDefaultBrowser();
#endif
}

PresetImageBtn::PresetImageBtn() : juce::ImageButton(juce::String())
{
    normalImage = editorassets::Picture(BinaryData::presetBtn1_png, BinaryData::presetBtn1_pngSize);
    downImage =
        editorassets::Picture(BinaryData::presetBtn_down1_png, BinaryData::presetBtn_down1_pngSize);
}

void PresetImageBtn::paintButton(juce::Graphics& g, bool, bool down)
{
    drawCentred(g, down ? downImage : normalImage, *this, scale);
}

void PresetPopupMenuLaF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto panel = juce::Colour(0xCC253041);
    if (!juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll(juce::Colour(editorassets::troughColour)); // what lies behind, on the window's panel
    g.setColour(panel);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 7.5f * scale);
}

// Items reach the menu's edges; the spacers supply the margin above and below.
int PresetPopupMenuLaF::getPopupMenuBorderSize()
{
    return 0;
}

PresetCustomComponent::PresetCustomComponent(const juce::String& entryText, int entryKind)
    : text(entryText), kind(entryKind)
{
}

void PresetCustomComponent::paint(juce::Graphics& g)
{
    const float u = uiScale;
    g.setFont(editorassets::font(13.0f * u));
    if (kind != 2)
        return;
    // JUCE wraps an item added by reference in a CustomComponent of its own and sets the highlight
    // on that wrapper, so the parent is asked first.
    auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*>(getParentComponent());
    const bool highlighted = wrapper != nullptr ? wrapper->isItemHighlighted() : isItemHighlighted();
    if (highlighted)
    {
        g.setColour(juce::Colour(0xFFC8CBD0));
        // In a row of 95 by 25 units the pill leaves 4 free at the sides and 2.5 above and below.
        g.fillRoundedRectangle(4.0f * u, 2.5f * u, 87.0f * u, 20.0f * u, 4.0f * u);
        g.setColour(juce::Colour(0xFF35404F));
    }
    else
        g.setColour(juce::Colour(0xFFFFFFFF));
    g.drawText(text, editorassets::scaled(7.0f, u), 0, editorassets::scaled(95.0f, u),
               editorassets::scaled(25.0f, u), juce::Justification::centredLeft, true);
}

// These sizes repeat the ones showPresetMenu() gives to addCustomItem(); change both together.
void PresetCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = editorassets::scaled(95.0f, uiScale);
    idealHeight = editorassets::scaled(kind == 2 ? 25.0f : 7.0f, uiScale);
}

PresetSegment::PresetSegment(VelmoraAudioProcessorEditor* owner)
{
    editor = owner;
    addAndMakeVisible(presetButton);
    // JUCE makes the menu's window opaque if this colour is; zero alpha lets the rounded corners
    // stay see-through.
    menuLookAndFeel.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00FFFFFF));
    presetButton.onClick = [this] { showPresetMenu(); };
}

// dismissAllActiveMenus() also closes menus opened elsewhere in the process, so it is called only
// while this segment's own menu is open.
PresetSegment::~PresetSegment()
{
    // A menu still open when the window closes is dismissed; its callback then finds the
    // segment gone and does nothing, and the anchor and entries it holds go with it.
    if (menuParts != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
}

void PresetSegment::paint(juce::Graphics&)
{
    presetButton.setBounds(0, 0, getWidth(), getHeight());
}

// Returns before anything is chosen; the result arrives later in menuClosed(). A call while the
// menu is open does nothing.
void PresetSegment::showPresetMenu()
{
    if (menuParts != nullptr)
        return;
    // Without a display (a headless host) there is nowhere to show it: nothing is chosen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        currentPreset = 0;
        return;
    }
    const float s = scale;
    auto parts = std::make_shared<MenuParts>();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&menuLookAndFeel);
    // A thin spacer above and below the factory presets; a click on a spacer chooses nothing.
    auto add = [&](int id, const juce::String& text, int kind)
    {
        parts->entries.push_back(std::make_unique<PresetCustomComponent>(text, kind));
        // The menu keeps a reference, not a copy; holding entries by unique_ptr keeps their
        // addresses fixed while the vector grows. The fifth argument lets a click choose the item,
        // so it is false for spacers.
        menu.addCustomItem(id, *parts->entries.back(), editorassets::scaled(95.0f, s),
                           editorassets::scaled(kind == 2 ? 25.0f : 7.0f, s), kind == 2, nullptr);
    };
    // Spacer ids must differ from the preset ids and from 0, which JUCE returns for a dismissed
    // menu.
    add(998, {}, 1);
    for (const auto& preset : factoryPresets)
        add(preset.id, preset.name, 2);
    add(999, {}, 3);

    parts->anchor = std::make_unique<juce::Component>();
    if (editor != nullptr)
    {
        // The menu opens inside the anchor, so the anchor is placed first. At scale 1, five
        // presets and two spacers need 5 * 25 + 2 * 7 = 139 of its 180 units of height.
        editor->addAndMakeVisible(*parts->anchor);
        parts->anchor->setBounds(editorassets::scaled(79.0f, s), editorassets::scaled(55.0f, s),
                                 editorassets::scaled(180.0f, s), editorassets::scaled(180.0f, s));
    }
    auto options = juce::PopupMenu::Options()
                       .withMinimumWidth(editorassets::scaled(95.0f, s))
                       .withStandardItemHeight(editorassets::scaled(25.0f, s))
                       .withMaximumNumColumns(1)
                       .withParentComponent(parts->anchor.get());
    // A dismissed menu sets currentPreset to 0, so the next one opens with nothing preselected.
    if (currentPreset != 0)
        options = options.withInitiallySelectedItem(currentPreset);

    menuParts = parts;
    menu.showMenuAsync(options,
                       [safeThis = juce::Component::SafePointer<PresetSegment>(this), parts](int result)
                       {
                           if (safeThis != nullptr)
                               safeThis->menuClosed(result);
                       });
}

void PresetSegment::menuClosed(int result)
{
    currentPreset = result;
    if (currentPreset != 0 && editor != nullptr)
    {
        // Set before the call, so the editor can see it there. JUCE also calls childrenChanged()
        // when the anchor is added or removed, so the call alone does not mean a choice.
        presetPending = true;
        editor->childrenChanged();
    }
    if (menuParts != nullptr && menuParts->anchor != nullptr)
        if (auto* parent = menuParts->anchor->getParentComponent())
            parent->removeChildComponent(menuParts->anchor.get());
    // Allows a new menu to open. The running callback still holds its own reference, which keeps
    // the anchor and entries alive until it is destroyed.
    menuParts.reset();
}
