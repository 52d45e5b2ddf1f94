// The Presets button at the top left and its menu of the five factory presets; a choice is
// handed to the editor, which applies it.
#pragma once

#include "EditorAssets.h"
#include "UserPresets.h"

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

// One entry of the preset menu: a preset name or command (kind 2), a thin spacer (kind 1 at the
// top, 3 at the bottom), a thin line between groups (kind 4) or an entry that opens a sub-menu
// (kind 5, with an arrow), drawing its own highlight pill. The entry takes no clicks itself: they reach
// the menu at once, so even the shortest click chooses (the menu only polls the mouse of
// entries that take their own clicks, every 50 ms).
class PresetCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr float defaultWidth = 95.0f;

    enum Kind
    {
        topSpacer = 1,
        entry = 2,
        bottomSpacer = 3,
        line = 4,
        subMenu = 5
    };

    PresetCustomComponent(const juce::String& text, int kind);
    // Height in logical pixels of an entry of this kind.
    static float heightOf(int kind) noexcept;
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void parentHierarchyChanged() override;

    // The menu's width in logical pixels, wide enough for the longest name in it.
    static float widthFor(const juce::StringArray& names);

    juce::String text;
    int kind = 2;
    float width = defaultWidth; // logical pixels
};

// The Presets button at the top left and its menu: the five factory presets, the user's own
// presets, "Save preset...", sub-menus to rename or delete a user preset, and Undo and Redo when
// there is something to undo or redo. The menu is shown asynchronously; a factory preset is
// handed to the editor, which applies it, and every other choice goes to the editor's
// presetCommand.
class PresetSegment : public juce::Component
{
public:
    // Menu item ids besides the factory presets' 1 to 5: user preset i is userBase + i (renamed
    // by renameBase + i, deleted by deleteBase + i).
    static constexpr int userBase = 100, saveId = 900, undoId = 901, redoId = 902, renameBase = 1000,
                         deleteBase = 2000, maxUserPresets = 800;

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

    // The user presets the open (or last) menu lists, by index.
    std::vector<userpresets::Entry> users;
    // Whether Undo and Redo are offered.
    std::function<bool()> canUndo, canRedo;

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
