#include "Plot.h"

#include "EditorAssets.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
constexpr int width = 960, height = 600, margin = 56;
const juce::Colour background{0xFFF4F6F9}, grid{0xFFD3D9E2}, text{0xFF2E3A4D};
const juce::Colour midColour{0xFF3C5A96}, sideColour{0xFFC8962D};

struct Panel
{
    juce::Rectangle<float> area;
    double xLow, xHigh, yLow, yHigh;
    bool logX;

    float x(double v) const
    {
        const double t = logX ? std::log(v / xLow) / std::log(xHigh / xLow) : (v - xLow) / (xHigh - xLow);
        return area.getX() + static_cast<float>(juce::jlimit(0.0, 1.0, t)) * area.getWidth();
    }
    float y(double v) const
    {
        const double t = (v - yLow) / (yHigh - yLow);
        return area.getBottom() - static_cast<float>(juce::jlimit(0.0, 1.0, t)) * area.getHeight();
    }
};

void curve(juce::Graphics& g, const Panel& panel, const std::vector<double>& xs, const std::vector<double>& ys,
           juce::Colour colour, float thickness, bool dashed)
{
    juce::Path path;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const juce::Point<float> p{panel.x(xs[i]), panel.y(ys[i])};
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    g.setColour(colour);
    if (dashed)
    {
        juce::Path dashes;
        const float pattern[] = {6.0f, 4.0f};
        juce::PathStrokeType(thickness).createDashedStroke(dashes, path, pattern, 2);
        g.fillPath(dashes);
    }
    else
        g.strokePath(path, juce::PathStrokeType(thickness));
}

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
    for (const double t : yTicks)
        g.drawText(juce::String(t, t == std::floor(t) ? 0 : 1), static_cast<int>(panel.area.getX()) - 48,
                   static_cast<int>(panel.y(t)) - 8, 44, 16, juce::Justification::centredRight);
    g.setFont(editorassets::font(15.0f));
    g.drawText(title, panel.area.withHeight(22.0f).translated(0.0f, -24.0f).toNearestInt(),
               juce::Justification::centredLeft);
}
} // namespace

juce::String writePlot(const juce::File& file, const analysis::Series& input, const analysis::Series* output)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);

    // Spectra: levels relative to the loudest mid band of the input, so the panel reads the same
    // for any level.
    double reference = -1e9;
    for (const double v : input.midDb)
        reference = std::max(reference, v);
    auto relative = [reference](std::vector<double> v)
    {
        for (auto& x : v)
            x -= reference;
        return v;
    };
    const Panel spectra{{static_cast<float>(margin), 40.0f, static_cast<float>(width - 2 * margin), 300.0f},
                        20.0, 20000.0, -60.0, 6.0, true};
    frame(g, spectra, "Mid (blue) and side (gold): input dashed, output solid (dB)",
          {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}, {-60.0, -48.0, -36.0, -24.0, -12.0, 0.0},
          [](double f) { return f >= 1000.0 ? juce::String(f / 1000.0, 0) + " kHz" : juce::String(f, 0) + " Hz"; });
    curve(g, spectra, input.frequencies, relative(input.midDb), midColour, 1.5f, output != nullptr);
    curve(g, spectra, input.frequencies, relative(input.sideDb), sideColour, 1.5f, output != nullptr);
    if (output != nullptr)
    {
        curve(g, spectra, output->frequencies, relative(output->midDb), midColour, 2.5f, false);
        curve(g, spectra, output->frequencies, relative(output->sideDb), sideColour, 2.5f, false);
    }

    double duration = 1.0;
    for (const auto* s : {&input, output})
        if (s != nullptr && !s->seconds.empty())
            duration = std::max(duration, s->seconds.back());
    const Panel correlation{{static_cast<float>(margin), 410.0f, static_cast<float>(width - 2 * margin), 150.0f},
                            0.0, duration, -1.0, 1.0, false};
    std::vector<double> seconds;
    const double step = duration > 60.0 ? 30.0 : (duration > 10.0 ? 5.0 : 1.0);
    for (double t = 0.0; t <= duration; t += step)
        seconds.push_back(t);
    frame(g, correlation, "Correlation over time: input dashed, output solid", seconds, {-1.0, -0.5, 0.0, 0.5, 1.0},
          [](double t) { return juce::String(t, 0) + " s"; });
    curve(g, correlation, input.seconds, input.correlation, text, 1.5f, output != nullptr);
    if (output != nullptr)
        curve(g, correlation, output->seconds, output->correlation, text, 2.5f, false);

    juce::PNGImageFormat png;
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.failedToOpen() || !png.writeImageToStream(image, stream))
        return "cannot write the picture '" + file.getFullPathName() + "'";
    return {};
}
