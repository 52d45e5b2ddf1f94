#include "InformationSegment.h"

#include "BinaryData.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/wait.h>
#include <unistd.h>
#endif

using editorassets::drawCentred;

InfoToggleBtn::InfoToggleBtn()
{
    panelImage = editorassets::Picture(BinaryData::InfoBg_png, BinaryData::InfoBg_pngSize);
    logoImage = editorassets::Picture(BinaryData::Kestrune_logo_png, BinaryData::Kestrune_logo_pngSize);
    logoHoverImage = editorassets::Picture(BinaryData::Kestrune_logo_down_png,
                                                 BinaryData::Kestrune_logo_down_pngSize);
}

void InfoToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    // Stays null while the open panel's button is held down, so that only the logo is drawn then.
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

InformationSegment::InformationSegment() : openAddress(openInBrowser)
{
    addAndMakeVisible(infoButton);
    addAndMakeVisible(panelButton);
    panelButton.setTitle("About Brevane");
    addAndMakeVisible(manualLinkButton);
    addChildComponent(zoomChoice);
    // Goes through openUserManual, which reads openAddress at the click, so a function put there
    // later is used.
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
    // While closed, the controls below keep their last bounds; they are placed again on opening.
    if (!open)
        return;
    const int pw = editorassets::scaled(270.0f, s), ph = editorassets::scaled(180.0f, s);
    panelButton.setBounds(getWidth() / 2 - pw / 2, getHeight() / 2 - ph / 2, pw, ph);
    // Offsets and size are taken unscaled, unlike the panel's: only the corner they start from
    // moves with the scale.
    zoomChoice.setBounds(panelButton.getX() + ZoomChoice::leftInPanel, panelButton.getY() + ZoomChoice::topInPanel,
                         ZoomChoice::width, ZoomChoice::height);
    manualLinkButton.setBounds(static_cast<int>(static_cast<float>(getWidth() / 2 - pw / 2) + 113.0f * s),
                               editorassets::scaled(268.0f, s), editorassets::scaled(45.0f, s),
                               editorassets::scaled(12.0f, s));
}

juce::String InformationSegment::manualAddressFor(const juce::File& binary)
{
    // Beside the binary (the bundles, a build, ~/.clap), in a bundle's Resources, or where the
    // Debian package puts it for /usr/bin/brevane and for /usr/lib/clap/Brevane.clap.
    const auto packaged = juce::String("doc/brevane/manual.html");
    for (const auto& candidate :
         {binary.getSiblingFile(manualFileName),
          binary.getParentDirectory().getSiblingFile("Resources").getChildFile(manualFileName),
          binary.getParentDirectory().getSiblingFile("share").getChildFile(packaged),
          binary.getParentDirectory().getParentDirectory().getSiblingFile("share").getChildFile(packaged)})
        if (candidate.existsAsFile())
            return juce::URL(candidate).toString(false);
    return manualWebAddress;
}

void InformationSegment::openUserManual()
{
    if (!openAddress)
        return;
    // The framework names a program by what it was started as: "brevane" found on PATH becomes a
    // file of that name in the working folder. So the manual is looked for beside the plug-in's
    // own binary, and then beside the process's executable (the standalone application's).
    auto address = manualAddressFor(juce::File::getSpecialLocation(juce::File::currentExecutableFile));
    if (address == manualWebAddress)
        address = manualAddressFor(juce::File::getSpecialLocation(juce::File::hostApplicationPath));
    openAddress(address);
}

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
        // A new session detaches the browser from the host's terminal and process group.
        setsid();
        if (fork() == 0)
        {
            for (const char* opener : openers)
            {
                char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(argument.c_str()),
                                      nullptr};
                // Returns only on failure, so the second opener is tried only when the first could
                // not be started.
                execvp(opener, argv);
            }
        }
        // Ends the first child at once, and the grandchild if no opener started. Unlike exit, it
        // skips the exit handlers copied from the host's process.
        _exit(0);
    }
    // Collects the short-lived first child, which would otherwise remain as a zombie. If the fork
    // failed, nothing is opened.
    if (child > 0)
        waitpid(child, nullptr, 0);
#else
    juce::URL(address).launchInDefaultBrowser();
#endif
}
