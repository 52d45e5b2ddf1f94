// The Presets button at the top left and its menu of the five factory presets; a choice is
// handed to the editor, which applies it.
#pragma once

#include "EditorAssets.h"

class VelmoraAudioProcessorEditor;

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
// 3 at the bottom), drawing its own highlight pill. The entry takes no clicks itself: they reach
// the menu at once, so even the shortest click chooses (the menu only polls the mouse of
// entries that take their own clicks, every 50 ms).
class PresetCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr float defaultWidth = 95.0f;

    PresetCustomComponent(const juce::String& text, int kind);
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void parentHierarchyChanged() override;

    // The menu's width in logical pixels, wide enough for the longest name in it.
    static float widthFor(const juce::StringArray& names);

    juce::String text;
    int kind = 2;
    float width = defaultWidth; // logical pixels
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
