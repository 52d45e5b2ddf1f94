// The panels at the editor's edges: the width-EQ band with its switch, the bypass button, the
// logo that opens the information panel and the preset button. The editor lays them out,
// attaches their controls and applies the preset a choice reports.
#pragma once

#include "EditorAssets.h"
#include "ZoomChoice.h"

class VelmoraAudioProcessorEditor;

// Draws the width-EQ band: the whole gradient, covered in the trough colour beyond the value.
class EqSliderLaF : public EmbeddedFontLaF
{
public:
    EqSliderLaF();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    bool isOn = true;
    float scale = 1.0f;
    editorassets::Picture arcImage;
};

class EQToggleBtn : public PictureToggleBtn
{
public:
    EQToggleBtn();
};

class EqSegment : public juce::Component
{
public:
    static constexpr double startAngle = juce::MathConstants<double>::pi * 0.652;
    static constexpr double endAngle = juce::MathConstants<double>::pi * 0.34;

    EqSegment();
    ~EqSegment() override;
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    EqSliderLaF sliderLookAndFeel;
    juce::Slider eqSlider;
    juce::ImageButton switchOnButton;
    EQToggleBtn eqSwitch;
};

class BypassToggleBtn : public juce::ToggleButton
{
public:
    BypassToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    editorassets::Picture coverImage, normalImage, downImage;
};

class BypassSegment : public juce::Component
{
public:
    BypassSegment();
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    BypassToggleBtn bypassButton;
};

class InfoToggleBtn : public juce::ToggleButton
{
public:
    InfoToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    editorassets::Picture panelImage, logoImage, logoHoverImage;
};

// The information panel's face: takes the clicks inside the panel (they do not close it) and
// gives screen readers the panel's text, which the picture carries.
class InformationPanel : public juce::ImageButton
{
public:
    static juce::String text();
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The logo at the bottom right; a click opens the information panel in the middle of the window,
// whose Manual text opens the user manual and whose zoom row sizes the window; a click outside
// the panel closes it.
class InformationSegment : public juce::Component
{
public:
    // Where the manual is looked for, next to the plug-in's binary (the bundles install it there).
    static constexpr const char* manualFileName = "Brevane-manual.html";
    // Opened when no installed manual is found.
    static constexpr const char* manualWebAddress = "https://kestrune.example/brevane/manual";

    InformationSegment();
    void paint(juce::Graphics& g) override;

    // Opens the manual: the installed copy next to the given binary (or in the bundle's
    // Resources folder), else the web address.
    void openUserManual();
    static juce::String manualAddressFor(const juce::File& binary);

    // Hands an address to the system's browser; replaceable, so tests can record the address.
    std::function<void(const juce::String&)> openAddress;

    juce::ImageButton manualLinkButton;
    InformationPanel panelButton;
    InfoToggleBtn infoButton;
    ZoomChoice zoomChoice;
    float scale = 1.0f;
};

// Opens an address with the desktop's opener, the address passed as one argument (no shell
// reads it, so no character of a folder name can run a command).
void openInBrowser(const juce::String& address);

class PresetImageBtn : public juce::ImageButton
{
public:
    PresetImageBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    editorassets::Picture normalImage, downImage;
    float scale = 1.0f;
};

// The preset menu's window: a translucent dark rounded panel without border. Where the display
// cannot show translucent windows (X11 without a compositor), the framework makes the menu
// opaque, so it is painted as it would look over the window's panel colour.
class PresetPopupMenuLaF : public EmbeddedFontLaF
{
public:
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    int getPopupMenuBorderSize() override;

    float scale = 1.0f;
};

// One entry of the preset menu: a preset name (kind 2) or a thin spacer (kind 1 at the top,
// 3 at the bottom), drawing its own highlight pill.
class PresetCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    PresetCustomComponent(const juce::String& text, int kind);
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;

    juce::String text;
    int kind = 2;
};

// The Presets button at the top left and its menu of the five factory presets. The menu is shown
// asynchronously; a choice is handed to the editor, which applies it.
class PresetSegment : public juce::Component
{
public:
    explicit PresetSegment(VelmoraAudioProcessorEditor* editor);
    ~PresetSegment() override;
    void paint(juce::Graphics& g) override;

    void showPresetMenu();
    // The menu's result: the chosen preset id, or 0 when it was dismissed.
    void menuClosed(int result);
    bool isMenuOpen() const noexcept { return menuParts != nullptr; }
    // Entry i (0 to 6, spacers included) of the open menu, or nullptr (tests).
    PresetCustomComponent* menuEntry(int index) const noexcept
    {
        return menuParts != nullptr && index >= 0 && index < static_cast<int>(menuParts->entries.size())
                   ? menuParts->entries[static_cast<size_t>(index)].get()
                   : nullptr;
    }

    int currentPreset = 0;
    PresetImageBtn presetButton;
    PresetPopupMenuLaF menuLookAndFeel;
    VelmoraAudioProcessorEditor* editor = nullptr;
    bool presetPending = false;
    float scale = 1.0f;

private:
    // What an open menu refers to: the anchor it lies in and its entries. Shared with the menu's
    // callback, so they outlive an editor closed while the menu is open.
    struct MenuParts
    {
        std::unique_ptr<juce::Component> anchor;
        std::vector<std::unique_ptr<PresetCustomComponent>> entries;
    };
    std::shared_ptr<MenuParts> menuParts;
};
