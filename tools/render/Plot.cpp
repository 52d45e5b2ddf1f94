/*
 * Draws the analysis of an input, and optionally of an output, as a PNG with two stacked panels:
 * mid and side spectra above, correlation over time below. A Panel holds the mapping from data
 * values to pixels, and the grid, labels and curves of a panel all go through it, so they stay
 * aligned. Each panel's frame is drawn before its curves, which therefore lie on top of the grid.
 * With an output present, input curves turn dashed and output curves are thicker and solid.
 */
#include "Plot.h"

#include "EditorAssets.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// The height covers the panels only; the heading strip is added to it, which makes the image 634
// pixels tall.
constexpr int width = 960, height = 600, margin = 56, headingHeight = 34;
const juce::Colour background{0xFFF4F6F9}, grid{0xFFD3D9E2}, text{0xFF2E3A4D};
const juce::Colour midColour{0xFF3C5A96}, sideColour{0xFFC8962D};

// Maps values to pixels within area. Each low bound must differ from its high bound, and with logX
// both x bounds must be positive.
struct Panel
{
    juce::Rectangle<float> area;
    double xLow, xHigh, yLow, yHigh;
    bool logX;

    float x(double v) const
    {
        // On the 20 to 20000 axis, 200 gives log(10) / log(1000) = 1/3, a third of the way across.
        // A frequency of 0 gives minus infinity, which the clamp below puts on the left edge.
        const double t = logX ? std::log(v / xLow) / std::log(xHigh / xLow) : (v - xLow) / (xHigh - xLow);
        return area.getX() + static_cast<float>(juce::jlimit(0.0, 1.0, t)) * area.getWidth();
    }
    float y(double v) const
    {
        const double t = (v - yLow) / (yHigh - yLow);
        // Pixels grow downwards, so the height is taken from the bottom. On the -60 to 6 scale,
        // -27 lands halfway up; values out of range lie flat on the nearest edge.
        return area.getBottom() - static_cast<float>(juce::jlimit(0.0, 1.0, t)) * area.getHeight();
    }
};

void stroke(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness, bool dashed)
{
    g.setColour(colour);
    if (dashed)
    {
        juce::Path dashes;
        const float pattern[] = {6.0f, 4.0f};
        // The dashed stroke comes back as an outline of the dashes, 6 pixels on and 4 off, which
        // is why it is filled and not stroked again.
        juce::PathStrokeType(thickness).createDashedStroke(dashes, path, pattern, 2);
        g.fillPath(dashes);
    }
    else
        g.strokePath(path, juce::PathStrokeType(thickness));
}

// Joins the points in order; ys must hold at least as many values as xs.
void curve(juce::Graphics& g, const Panel& panel, const std::vector<double>& xs, const std::vector<double>& ys,
           juce::Colour colour, float thickness, bool dashed)
{
    // Undefined points (a silent stretch has no correlation) break the line.
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        // Infinite values break the line too, such as the level of a silent band in decibels. With
        // ys of 0.5, NaN, 0.2, 0.3, the line restarts at 0.2 and only the last two points are
        // joined.
        if (!std::isfinite(ys[i]))
        {
            drawing = false;
            continue;
        }
        const juce::Point<float> p{panel.x(xs[i]), panel.y(ys[i])};
        if (!drawing)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        drawing = true;
    }
    stroke(g, path, colour, thickness, dashed);
}

// Draws the grid, border, tick labels and title. The labels and title lie outside area, so the
// caller must leave room on the left, above and below.
void frame(juce::Graphics& g, const Panel& panel, const juce::String& title, const std::vector<double>& xTicks,
           const std::vector<double>& yTicks, const std::function<juce::String(double)>& xLabel)
{
    g.setColour(grid);
    for (const double t : xTicks)
        g.drawVerticalLine(static_cast<int>(panel.x(t)), panel.area.getY(), panel.area.getBottom());
    for (const double t : yTicks)
        g.drawHorizontalLine(static_cast<int>(panel.y(t)), panel.area.getX(), panel.area.getRight());
    g.setColour(text);
    g.drawRect(panel.area);
    g.setFont(editorassets::font(13.0f));
    for (const double t : xTicks)
        g.drawText(xLabel(t), static_cast<int>(panel.x(t)) - 30, static_cast<int>(panel.area.getBottom()) + 4, 60, 16,
                   juce::Justification::centred);
    // Whole values get no decimals and others one, as in -48 and 0.5. The box ends 4 pixels left
    // of the panel.
    for (const double t : yTicks)
        g.drawText(juce::String(t, t == std::floor(t) ? 0 : 1), static_cast<int>(panel.area.getX()) - 48,
                   static_cast<int>(panel.y(t)) - 8, 44, 16, juce::Justification::centredRight);
    g.setFont(editorassets::font(15.0f));
    // A strip 22 pixels high moved up by 24, which leaves a gap of 2 above the border.
    g.drawText(title, panel.area.withHeight(22.0f).translated(0.0f, -24.0f).toNearestInt(),
               juce::Justification::centredLeft);
}

// A line of the legend: a short stroke in the curve's style, then its words.
void legendEntry(juce::Graphics& g, float x, float y, juce::Colour colour, float thickness, bool dashed,
                 const juce::String& words)
{
    // y is the middle of the row: the stroke runs along it and the 16-pixel text box is centred on
    // it.
    juce::Path sample;
    sample.startNewSubPath(x, y);
    sample.lineTo(x + 26.0f, y);
    stroke(g, sample, colour, thickness, dashed);
    g.setColour(text);
    g.setFont(editorassets::font(12.0f));
    g.drawText(words, juce::Rectangle<float>(x + 32.0f, y - 8.0f, 150.0f, 16.0f).toNearestInt(),
               juce::Justification::centredLeft);
}
} // namespace

// Returns an empty string on success and a message otherwise. A null output draws the input alone,
// with solid lines.
juce::String writePlot(const juce::File& file, const analysis::Series& input, const analysis::Series* output,
                       const juce::String& heading)
{
    juce::Image image(juce::Image::RGB, width, height + headingHeight, true);
    juce::Graphics g(image);
    g.fillAll(background);
    g.setColour(text);
    g.setFont(editorassets::font(16.0f));
    g.drawText(heading, juce::Rectangle<int>(margin, 8, width - 2 * margin, 22), juce::Justification::centredLeft);
    // Everything drawn from here on is moved below the heading, so panel coordinates start at 0
    // under it.
    g.addTransform(juce::AffineTransform::translation(0.0f, static_cast<float>(headingHeight)));

    // Spectra: levels relative to the loudest mid band of the input, so the panel reads the same
    // for any level.
    double reference = -1e9;
    // With the arguments in this order, std::max keeps the old reference when v is NaN, so
    // undefined bands do not spoil the maximum.
    for (const double v : input.midDb)
        reference = std::max(reference, v);
    // Works on a copy, so the series stay unchanged. The output is shifted by the input's
    // reference too, so a gain stays visible: an input peak of -18 dB draws at 0, an output peak
    // of -15 dB at 3.
    auto relative = [reference](std::vector<double> v)
    {
        for (auto& x : v)
            x -= reference;
        return v;
    };
    const Panel spectra{{static_cast<float>(margin), 40.0f, static_cast<float>(width - 2 * margin), 300.0f},
                        20.0, 20000.0, -60.0, 6.0, true};
    frame(g, spectra, "Mid and side spectra (dB)",
          {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}, {-60.0, -48.0, -36.0, -24.0, -12.0, 0.0},
          [](double f) { return f >= 1000.0 ? juce::String(f / 1000.0, 0) + " kHz" : juce::String(f, 0) + " Hz"; });
    // The Width EQ's bands, at their centres.
    g.setFont(editorassets::font(12.0f));
    for (int band = 0; band < 4; ++band)
    {
        const float x = spectra.x(analysis::bandCentre(band));
        g.setColour(sideColour.withAlpha(0.35f));
        g.drawVerticalLine(static_cast<int>(x), spectra.area.getY(), spectra.area.getBottom());
        g.setColour(text);
        g.drawText(analysis::bandNames[static_cast<size_t>(band)],
                   juce::Rectangle<float>(x - 20.0f, spectra.area.getY() + 4.0f, 40.0f, 14.0f).toNearestInt(),
                   juce::Justification::centred);
    }
    curve(g, spectra, input.frequencies, relative(input.midDb), midColour, 1.5f, output != nullptr);
    curve(g, spectra, input.frequencies, relative(input.sideDb), sideColour, 1.5f, output != nullptr);
    if (output != nullptr)
    {
        // Drawn after the input, so the output stays visible where the curves overlap.
        curve(g, spectra, output->frequencies, relative(output->midDb), midColour, 2.5f, false);
        curve(g, spectra, output->frequencies, relative(output->sideDb), sideColour, 2.5f, false);
    }

    // The legend, in the spectra's upper right corner (above most material's highest octaves).
    {
        const float x = spectra.area.getRight() - 130.0f;
        // Starts 26 pixels down, below the band names, which end 18 pixels from the top. Each
        // further row adds 16.
        float y = spectra.area.getY() + 26.0f;
        const bool both = output != nullptr;
        legendEntry(g, x, y, midColour, 1.5f, both, both ? "mid, input" : "mid");
        legendEntry(g, x, y += 16.0f, sideColour, 1.5f, both, both ? "side, input" : "side");
        if (both)
        {
            legendEntry(g, x, y += 16.0f, midColour, 2.5f, false, "mid, output");
            legendEntry(g, x, y += 16.0f, sideColour, 2.5f, false, "side, output");
        }
    }

    // At least one second, so the time axis never has zero length even if both series are empty;
    // otherwise it fits the longer series.
    double duration = 1.0;
    for (const auto* s : {&input, output})
        if (s != nullptr && !s->seconds.empty())
            duration = std::max(duration, s->seconds.back());
    const Panel correlation{{static_cast<float>(margin), 410.0f, static_cast<float>(width - 2 * margin), 150.0f},
                            0.0, duration, -1.0, 1.0, false};
    std::vector<double> seconds;
    // Keeps the labels from crowding: 10 s gets a tick every second, 45 s every 5 seconds and 90 s
    // every 30.
    const double step = duration > 60.0 ? 30.0 : (duration > 10.0 ? 5.0 : 1.0);
    for (double t = 0.0; t <= duration; t += step)
        seconds.push_back(t);
    frame(g, correlation, output != nullptr ? "Correlation over time: input dashed, output solid" : "Correlation over time", seconds, {-1.0, -0.5, 0.0, 0.5, 1.0},
          [](double t) { return juce::String(t, 0) + " s"; });
    curve(g, correlation, input.seconds, input.correlation, text, 1.5f, output != nullptr);
    if (output != nullptr)
        curve(g, correlation, output->seconds, output->correlation, text, 2.5f, false);

    juce::PNGImageFormat png;
    // FileOutputStream appends to an existing file, so an old picture must go first or the new PNG
    // would follow its bytes.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    // The open check comes first, so nothing is encoded into a stream that failed to open.
    if (stream.failedToOpen() || !png.writeImageToStream(image, stream))
        return "cannot write the picture '" + file.getFullPathName() + "'";
    return {};
}
