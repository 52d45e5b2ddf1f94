#include "EditorSettings.h"

namespace editorsettings
{
namespace
{
constexpr const char* zoomKey = "zoom";

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Brevane";
    o.folderName = "Kestrune";
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1; // written when asked, never from a timer
    return o;
}

// The listed zoom nearest to a stored percentage, if it is one of them.
float known(double percent)
{
    for (const float zoom : zooms)
        if (std::abs(percent - 100.0 * static_cast<double>(zoom)) < 0.5)
            return zoom;
    return 1.0f;
}
} // namespace

bool isOffered(float zoom) noexcept
{
    return std::find(zooms.begin(), zooms.end(), zoom) != zooms.end();
}

juce::File defaultFile()
{
#if JUCE_LINUX || JUCE_BSD
    // The XDG place (the framework's own default is a folder in the home directory itself).
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath(configHome) ? juce::File(configHome)
                                                             : juce::File("~/.config");
    return base.getChildFile("Kestrune").getChildFile("Brevane.settings");
#else
    return options().getDefaultFile();
#endif
}

float loadZoom(const juce::File& file)
{
    if (!file.existsAsFile())
        return 1.0f;
    juce::PropertiesFile settings(file, options());
    const auto text = settings.getValue(zoomKey).trim();
    // Stored as a whole percentage; anything else is not ours.
    return text.containsOnly("0123456789") && text.length() <= 3 && text.isNotEmpty()
               ? known(text.getDoubleValue())
               : 1.0f;
}

bool saveZoom(float zoom, const juce::File& file)
{
    if (!isOffered(zoom))
        return false;
    if (!file.getParentDirectory().createDirectory())
        return false;
    juce::PropertiesFile settings(file, options());
    settings.setValue(zoomKey, juce::String(juce::roundToInt(100.0f * zoom)));
    return settings.save();
}
} // namespace editorsettings
