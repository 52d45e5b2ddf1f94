// The logo at the bottom right and the information panel it opens: the version, the user
// manual's link and the zoom row. The editor lays it out and closes the panel on Escape.
#pragma once

#include "EditorAssets.h"
#include "ZoomChoice.h"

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
