#include "PresetSegment.h"

#include "BinaryData.h"
#include "FactoryPresets.h"
#include "PluginEditor.h"

using editorassets::drawCentred;

PresetImageBtn::PresetImageBtn() : juce::ImageButton(juce::String())
{
    normalImage = editorassets::Picture(BinaryData::presetBtn1_png, BinaryData::presetBtn1_pngSize);
    downImage = editorassets::Picture(BinaryData::presetBtn_down1_png, BinaryData::presetBtn_down1_pngSize);
}

void PresetImageBtn::paintButton(juce::Graphics& g, bool, bool down)
{
    // The highlight argument is ignored, so the button looks the same with the pointer over it.
    drawCentred(g, down ? downImage : normalImage, *this, scale);
}

void PresetPopupMenuLaF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // The alpha of 0xCC makes the panel about 80 percent opaque. Where windows cannot be
    // see-through, the fill below gives it and its rounded corners a solid ground.
    const auto panel = juce::Colour(0xCC253041);
    if (!juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll(juce::Colour(editorassets::troughColour)); // what lies behind, on the window's panel
    g.setColour(panel);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 7.5f * scale);
}

int PresetPopupMenuLaF::getPopupMenuBorderSize()
{
    // Without a border the entries reach the menu's edges; the 7 pixel spacers above and below the
    // presets provide the margin.
    return 0;
}

namespace
{
constexpr float entryFontHeight = 13.0f, textLeft = 7.0f, pillInset = 4.0f;
} // namespace

PresetCustomComponent::PresetCustomComponent(const juce::String& entryText, int entryKind)
    : text(entryText), kind(entryKind)
{
    setInterceptsMouseClicks(false, false);
}

void PresetCustomComponent::parentHierarchyChanged()
{
    // The framework's wrapper around the entry neither: the menu's item gets the clicks.
    if (auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*>(getParentComponent()))
        wrapper->setInterceptsMouseClicks(false, false);
}

float PresetCustomComponent::widthFor(const juce::StringArray& names)
{
    const auto font = editorassets::font(entryFontHeight);
    float widest = 0.0f;
    for (const auto& name : names)
        widest = juce::jmax(widest, font.getStringWidthFloat(name));
    // The text starts 7 pixels in; as much room is left after it, so it stays clear of the pill's end.
    return juce::jmax(defaultWidth, std::ceil(widest + 2.0f * textLeft + pillInset));
}

void PresetCustomComponent::paint(juce::Graphics& g)
{
    const float u = uiScale;
    g.setFont(editorassets::font(entryFontHeight * u));
    if (kind == line)
    {
        g.setColour(juce::Colours::white.withAlpha(0.25f));
        g.fillRect(pillInset * u, 4.0f * u, (width - 2.0f * pillInset) * u, 1.0f * u);
        return;
    }
    if (kind != entry && kind != subMenu)
        return;
    auto* wrapper = dynamic_cast<juce::PopupMenu::CustomComponent*>(getParentComponent());
    const bool highlighted = wrapper != nullptr ? wrapper->isItemHighlighted() : isItemHighlighted();
    if (highlighted)
    {
        g.setColour(juce::Colour(0xFFC8CBD0));
        g.fillRoundedRectangle(pillInset * u, 2.5f * u, (width - 2.0f * pillInset) * u, 20.0f * u, 4.0f * u);
        g.setColour(juce::Colour(0xFF35404F));
    }
    else
        g.setColour(juce::Colour(0xFFFFFFFF));
    g.drawText(text, editorassets::scaled(textLeft, u), 0,
               editorassets::scaled(width - textLeft - pillInset, u), editorassets::scaled(25.0f, u),
               juce::Justification::centredLeft, true);
}

float PresetCustomComponent::heightOf(int kind) noexcept
{
    return kind == entry || kind == subMenu ? 25.0f : kind == line ? 9.0f : 7.0f;
}

void PresetCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = editorassets::scaled(width, uiScale);
    idealHeight = editorassets::scaled(heightOf(kind), uiScale);
}

PresetSegment::PresetSegment(VelmoraAudioProcessorEditor* owner)
{
    editor = owner;
    addAndMakeVisible(presetButton);
    // A fully transparent background colour keeps the menu's window from being treated as opaque,
    // which the rounded, see-through panel needs.
    menuLookAndFeel.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00FFFFFF));
    presetButton.onClick = [this] { showPresetMenu(); };
}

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
    users = userpresets::list();
    if (users.size() > static_cast<size_t>(maxUserPresets))
        users.resize(static_cast<size_t>(maxUserPresets));

    juce::StringArray names{"Save preset...", "Rename preset", "Delete preset"};
    for (const auto& preset : factoryPresets)
        names.add(preset.name);
    for (const auto& user : users)
        names.add(user.name);
    const float width = PresetCustomComponent::widthFor(names);

    auto addTo = [&](juce::PopupMenu& target, int id, const juce::String& text, int kind,
                     std::unique_ptr<juce::PopupMenu> sub = nullptr)
    {
        parts->entries.push_back(std::make_unique<PresetCustomComponent>(text, kind));
        parts->entries.back()->width = width;
        target.addCustomItem(id, *parts->entries.back(), editorassets::scaled(width, s),
                             editorassets::scaled(PresetCustomComponent::heightOf(kind), s),
                             kind == PresetCustomComponent::entry, std::move(sub));
    };
    // A sub-menu of the user presets, for renaming or deleting one.
    auto usersMenu = [&](int base)
    {
        auto sub = std::make_unique<juce::PopupMenu>();
        sub->setLookAndFeel(&menuLookAndFeel);
        addTo(*sub, 996, {}, PresetCustomComponent::topSpacer);
        for (size_t i = 0; i < users.size(); ++i)
            addTo(*sub, base + static_cast<int>(i), users[i].name, PresetCustomComponent::entry);
        addTo(*sub, 997, {}, PresetCustomComponent::bottomSpacer);
        return sub;
    };

    juce::PopupMenu menu;
    menu.setLookAndFeel(&menuLookAndFeel);
    float menuHeight = 0.0f;
    auto add = [&](int id, const juce::String& text, int kind, std::unique_ptr<juce::PopupMenu> sub = nullptr)
    {
        menuHeight += PresetCustomComponent::heightOf(kind);
        addTo(menu, id, text, kind, std::move(sub));
    };
    // A thin spacer above and below; a click on a spacer or a line chooses nothing.
    add(998, {}, PresetCustomComponent::topSpacer);
    for (const auto& preset : factoryPresets)
        add(preset.id, preset.name, PresetCustomComponent::entry);
    int lineId = 990;
    if (!users.empty())
    {
        add(lineId++, {}, PresetCustomComponent::line);
        for (size_t i = 0; i < users.size(); ++i)
            add(userBase + static_cast<int>(i), users[i].name, PresetCustomComponent::entry);
    }
    add(lineId++, {}, PresetCustomComponent::line);
    add(saveId, "Save preset...", PresetCustomComponent::entry);
    if (!users.empty())
    {
        add(994, "Rename preset", PresetCustomComponent::subMenu, usersMenu(renameBase));
        add(995, "Delete preset", PresetCustomComponent::subMenu, usersMenu(deleteBase));
    }
    const bool undo = canUndo && canUndo(), redo = canRedo && canRedo();
    if (undo || redo)
        add(lineId++, {}, PresetCustomComponent::line);
    if (undo)
        add(undoId, "Undo", PresetCustomComponent::entry);
    if (redo)
        add(redoId, "Redo", PresetCustomComponent::entry);
    add(999, {}, PresetCustomComponent::bottomSpacer);

    parts->anchor = std::make_unique<juce::Component>();
    if (editor != nullptr)
    {
        editor->addAndMakeVisible(*parts->anchor);
        // The menu lies in this square below the button; it grows for a long list of user
        // presets (down to the window's foot) and for a sub-menu beside the menu.
        const float anchorWidth = users.empty() ? 180.0f : juce::jmax(180.0f, 2.0f * width + 24.0f);
        // (The framework keeps a menu well clear of its parent's foot: room is left for that.)
        const float anchorHeight =
            menuHeight + 8.0f <= 180.0f ? 180.0f : juce::jmin(480.0f - 55.0f - 6.0f, menuHeight + 70.0f);
        parts->anchor->setBounds(editorassets::scaled(79.0f, s), editorassets::scaled(55.0f, s),
                                 editorassets::scaled(anchorWidth, s), editorassets::scaled(anchorHeight, s));
    }
    auto options = juce::PopupMenu::Options()
                       .withMinimumWidth(editorassets::scaled(width, s))
                       .withStandardItemHeight(editorassets::scaled(25.0f, s))
                       .withMaximumNumColumns(1)
                       .withParentComponent(parts->anchor.get());
    if (currentPreset != 0)
        options = options.withInitiallySelectedItem(currentPreset);

    // The menu chooses an entry when it sees the mouse button go up over it: the button's state is
    // read afresh from the display first, so one the framework missed (a host took the pointer
    // while it was down) cannot make a mere hover choose.
    juce::ComponentPeer::getCurrentModifiersRealtime();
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
    const bool isPreset = findFactoryPreset(result) != nullptr ||
                          (result >= userBase && result < userBase + static_cast<int>(users.size()));
    // A command (save, rename, undo...) leaves the last preset choice as it was.
    if (isPreset || result == 0)
        currentPreset = result;
    if (result != 0 && editor != nullptr)
    {
        if (findFactoryPreset(result) != nullptr)
        {
            presetPending = true;
            editor->childrenChanged();
        }
        else
            editor->presetCommand(result);
    }
    if (menuParts != nullptr && menuParts->anchor != nullptr)
        if (auto* parent = menuParts->anchor->getParentComponent())
            parent->removeChildComponent(menuParts->anchor.get());
    menuParts.reset();
}
