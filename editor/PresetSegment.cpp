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

int PresetPopupMenuLaF::getPopupMenuBorderSize()
{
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
    if (kind != 2)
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

void PresetCustomComponent::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = editorassets::scaled(width, uiScale);
    idealHeight = editorassets::scaled(kind == 2 ? 25.0f : 7.0f, uiScale);
}

PresetSegment::PresetSegment(VelmoraAudioProcessorEditor* owner)
{
    editor = owner;
    addAndMakeVisible(presetButton);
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
    juce::PopupMenu menu;
    menu.setLookAndFeel(&menuLookAndFeel);
    // A thin spacer above and below the factory presets; a click on a spacer chooses nothing.
    auto add = [&](int id, const juce::String& text, int kind)
    {
        parts->entries.push_back(std::make_unique<PresetCustomComponent>(text, kind));
        menu.addCustomItem(id, *parts->entries.back(), editorassets::scaled(95.0f, s),
                           editorassets::scaled(kind == 2 ? 25.0f : 7.0f, s), kind == 2, nullptr);
    };
    add(998, {}, 1);
    for (const auto& preset : factoryPresets)
        add(preset.id, preset.name, 2);
    add(999, {}, 3);

    parts->anchor = std::make_unique<juce::Component>();
    if (editor != nullptr)
    {
        editor->addAndMakeVisible(*parts->anchor);
        parts->anchor->setBounds(editorassets::scaled(79.0f, s), editorassets::scaled(55.0f, s),
                                 editorassets::scaled(180.0f, s), editorassets::scaled(180.0f, s));
    }
    auto options = juce::PopupMenu::Options()
                       .withMinimumWidth(editorassets::scaled(95.0f, s))
                       .withStandardItemHeight(editorassets::scaled(25.0f, s))
                       .withMaximumNumColumns(1)
                       .withParentComponent(parts->anchor.get());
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
        presetPending = true;
        editor->childrenChanged();
    }
    if (menuParts != nullptr && menuParts->anchor != nullptr)
        if (auto* parent = menuParts->anchor->getParentComponent())
            parent->removeChildComponent(menuParts->anchor.get());
    menuParts.reset();
}
