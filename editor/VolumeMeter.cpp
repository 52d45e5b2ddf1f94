/*
 * Turns published peak levels into four bars and two held readouts in two stages. A timer tick
 * reads the levels, feeds the bars and picks the level each should reach; paint then limits how
 * far a bar may fall below the level shown before and stores the result, so the next tick carries
 * on from what was drawn. The tick also sets its own rate from how long the first input bar has
 * been quiet. Clip readouts keep their highest level until their button is clicked.
 */
#include "VolumeMeter.h"

#include "EditorAssets.h"
#include "PluginProcessor.h"

namespace
{
constexpr juce::uint32 clipColour = 0xFFFF0000;
} // namespace

// Starts no timer and leaves processor null: the bars move only once both have been set up from
// outside.
VolumeMeter::VolumeMeter()
{
    lastDisplayLevels.fill(floorDb);
    displayLevels.fill(floorDb);
    addAndMakeVisible(clipResetInputButton);
    addAndMakeVisible(clipResetOutputButton);
    // Back to the floor, so the next level above it is held anew. The repaint is asked for here
    // because at the slow rate the next tick may be 333 ms away.
    clipResetInputButton.onClick = [this]
    {
        clipInputLevel = floorDb;
        repaintTick();
    };
    clipResetOutputButton.onClick = [this]
    {
        clipOutputLevel = floorDb;
        repaintTick();
    };
}

void VolumeMeter::timerCallback()
{
    if (processor != nullptr)
    {
        const auto published = processor->getMeterLevels();
        const int n = published.count;

        // A processor that stopped publishing (bypassed, transport stopped) shows silence, so
        // the bars fall instead of freezing at a level that is no longer there.
        if (published.publications != lastPublications)
        {
            // Compared for being different, not greater, so the counter may wrap round.
            lastPublications = published.publications;
            ticksWithoutPublication = 0;
        }
        else if (ticksWithoutPublication < staleTicks)
            ++ticksWithoutPublication;
        const bool stale = ticksWithoutPublication >= staleTicks;
        // A stale level is minus infinity: it can never raise a held readout, and the limit in
        // feed turns it into the floor for the bar.
        auto level = [&](int entry) {
            return stale ? -std::numeric_limits<float>::infinity()
                         : published.levels[static_cast<size_t>(entry)];
        };

        // Must come before displayLevels is overwritten below: it still holds what paint last
        // stored, and the fall is measured from there.
        lastDisplayLevels = displayLevels;
        for (auto& bar : barLevels)
            bar.previous = bar.current;

        // Stereo: entry i feeds bar i. Mono (two entries, input then output): both input bars show
        // the input, both output bars the output, and each readout follows its own stage.
        auto feed = [&](int bar, int entry)
        {
            // The readout takes the level before it is limited, since only a level above 0 dB is
            // shown there. At +1.2 dB the bar stops at 0 while the readout holds 1.2.
            const float value = level(entry);
            auto& readout = bar / 2 == 0 ? clipInputLevel : clipOutputLevel;
            readout = std::max(readout, value);
            barLevels[static_cast<size_t>(bar)].current = juce::jlimit(floorDb, 0.0f, value);
        };
        if (n == 2)
        {
            for (int bar = 0; bar < 4; ++bar)
                feed(bar, bar / 2);
        }
        else
            for (int i = 0; i < n && i < 4; ++i)
                feed(i, i);

        for (int j = 0; j < 4; ++j)
        {
            const auto& bar = barLevels[static_cast<size_t>(j)];
            // The larger of the last two ticks, so a peak that lasted one tick stays the target
            // for a second one.
            displayLevels[static_cast<size_t>(j)] = std::max({floorDb, bar.previous, bar.current});
        }
    }
    repaintTick();

    // Reads the previous level, so the rate reacts one tick after the bar does. At 50 ms, 45 quiet
    // ticks take 2.25 s; until then the code below keeps the fast rate. A single louder tick
    // starts the count again.
    if (barLevels[0].previous < quietDb)
    {
        if (quietTicks < quietTicksToSlowDown)
            ++quietTicks;
        if (quietTicks == quietTicksToSlowDown)
        {
            // startTimer is called only when the rate changes, not on each quiet tick.
            if (fastRate)
            {
                fastRate = false;
                startTimer(slowIntervalMs);
            }
            return;
        }
    }
    else
        quietTicks = 0;
    if (!fastRate)
    {
        fastRate = true;
        startTimer(fastIntervalMs);
    }
}

juce::RectangleList<int> VolumeMeter::areaToRepaint() const
{
    // The two readouts (a strip across both troughs at the top) and each trough's pair of bar
    // columns, with the covers' rounded ends: nothing else of the window changes on a tick.
    juce::RectangleList<int> area;
    const int left = editorassets::scaled(-4.0f, scale), right = editorassets::scaled(73.0f + 69.0f, scale);
    area.add(juce::Rectangle<int>(left, 0, right - left, editorassets::scaled(23.0f, scale)));
    for (const int pair : {0, 2})
    {
        // At scale 1 the first pair spans x 24 to 38 and y 37 to 352, a margin that takes in the
        // covers' rounded ends, which reach beyond the bar's own top.
        const int x0 = editorassets::scaled(static_cast<float>(barX[pair]) - 2.0f, scale);
        const int x1 = editorassets::scaled(static_cast<float>(barX[pair + 1]) + 4.0f + 2.0f, scale);
        const int top = editorassets::scaled(static_cast<float>(barY) - 3.0f, scale);
        const int bottom = editorassets::scaled(static_cast<float>(barY) + 309.0f + 3.0f, scale);
        area.add(juce::Rectangle<int>(x0, top, x1 - x0, bottom - top));
    }
    area.clipTo(getLocalBounds());
    return area;
}

void VolumeMeter::repaintTick()
{
    for (const auto& rectangle : areaToRepaint())
        repaint(rectangle);
}

void VolumeMeter::paint(juce::Graphics& g)
{
    g.setFont(editorassets::font(13.0f * scale));
    g.setColour(juce::Colour(clipColour));
    auto readout = [&](float level, float x)
    {
        if (level > 0.0f)
            g.drawText(juce::String(level, 1) + " dB", editorassets::scaled(x, scale), 0,
                       editorassets::scaled(69.0f, scale), editorassets::scaled(23.0f, scale),
                       juce::Justification::centred, true);
    };
    readout(clipInputLevel, -4.0f);
    readout(clipOutputLevel, 73.0f);

    for (int j = 0; j < 4; ++j)
    {
        auto& shown = displayLevels[static_cast<size_t>(j)];
        const float last = lastDisplayLevels[static_cast<size_t>(j)];
        // Rises show at once, falls by at most 1.5 dB a tick: from -10 towards -30 the bar shows
        // -11.5, then -13. A remaining step under 1.5 dB is taken whole. A second paint within the
        // same tick gives the same level, as only the tick moves lastDisplayLevels.
        if (!(shown > last) && std::abs(shown - last) >= fallPerTickDb)
            shown = static_cast<float>(static_cast<double>(last) - 1.5);
        // Longer covers mean lower levels: 0 dB gives 0 pixels, -30 dB 154.5 and -60 dB the full
        // 309.
        drawBarCover(g, barX[j], barY, coverLength(shown));
    }
}

void VolumeMeter::drawBarCover(juce::Graphics& g, int x, int y, float length) const
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    juce::Path cover;
    cover.addCentredArc((static_cast<float>(x) + 2.0f) * scale, (static_cast<float>(y) + 1.0f) * scale,
                        2.0f * scale, 2.0f * scale, 0.0f, -halfPi, halfPi, true);
    cover.lineTo((static_cast<float>(x) + 4.0f) * scale, (static_cast<float>(y) + length) * scale);
    // Runs back over the top, from right to left, so the cover's lower edge curves upwards and the
    // strip left visible beneath it gets a round head.
    cover.addCentredArc((static_cast<float>(x) + 2.0f) * scale, (static_cast<float>(y) + length) * scale,
                        2.0f * scale, 2.0f * scale, 0.0f, halfPi, -halfPi, false);
    cover.closeSubPath();
    g.setColour(juce::Colour(editorassets::troughColour));
    g.fillPath(cover);
}

juce::String VolumeMeter::readingsText() const
{
    auto level = [](float db) { return db <= floorDb ? juce::String("-inf") : juce::String(db, 1); };
    return "Input L " + level(displayLevels[0]) + " dB, R " + level(displayLevels[1]) + " dB, peak " +
           level(clipInputLevel) + " dB; Output L " + level(displayLevels[2]) + " dB, R " +
           level(displayLevels[3]) + " dB, peak " + level(clipOutputLevel) + " dB";
}

std::unique_ptr<juce::AccessibilityHandler> VolumeMeter::createAccessibilityHandler()
{
    return editorassets::readOnlyTextHandler(*this, juce::AccessibilityRole::staticText,
                                             [this] { return readingsText(); });
}
