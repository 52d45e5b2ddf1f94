/*
 * Shows a goniometer and a correlation scale beside the mono and match buttons. tick() drains the
 * processor's output feed, decides whether there is signal, updates the correlation meter and a
 * ring of scope points, and requests repaints; paint() draws from those results. After enough
 * frames without signal the readings are cleared once and the bare pictures remain. The
 * constructor marks the feed as being read and the destructor takes that back.
 */
#include "StereoImageSegment.h"

#include "BinaryData.h"
#include "PluginProcessor.h"

namespace
{
// Window layout of the row (the artwork tool's catalogue holds the same numbers).
constexpr int rowX = 240, rowY = 394;
// Window coordinates less the row's origin: the mono button lands at (10, 4), the scope at (84, 2)
// and the scale at (164, 6).
const juce::Rectangle<int> monoArea{250 - rowX, 398 - rowY, 66, 30};
const juce::Rectangle<int> matchArea{250 - rowX, 432 - rowY, 66, 30};
const juce::Rectangle<int> scopeRect{324 - rowX, 396 - rowY, 72, 72};
const juce::Rectangle<int> scaleRect{404 - rowX, 400 - rowY, 112, 44};
const juce::Rectangle<float> trough{4.0f, 16.0f, 104.0f, 8.0f}; // within the scale's picture
// The screen's radius, and the goniometer's largest enlargement (+18 dB): it scales itself so the
// recent peaks reach nine tenths of the radius, gliding there over a few frames.
constexpr float scopeRadius = 27.0f, maxScopeScale = 8.0f;
constexpr juce::uint32 pointColour = 0xFFB9D2F0, positiveColour = 0xFF6A8FC8, negativeColour = 0xFFD0574A,
                       holdColour = 0xFF253041;
} // namespace

// Both sample buffers take the feed's full capacity, so one pop can empty it.
StereoImageSegment::StereoImageSegment(VelmoraAudioProcessor& processorIn)
    : monoButton(editorassets::Picture(BinaryData::mono_on_png, BinaryData::mono_on_pngSize),
                 editorassets::Picture(BinaryData::mono_off_png, BinaryData::mono_off_pngSize)),
      matchButton(editorassets::Picture(BinaryData::match_on_png, BinaryData::match_on_pngSize),
                  editorassets::Picture(BinaryData::match_off_png, BinaryData::match_off_pngSize)),
      processor(processorIn), scopePicture(BinaryData::scope_png, BinaryData::scope_pngSize),
      scalePicture(BinaryData::corr_scale_png, BinaryData::corr_scale_pngSize),
      left(static_cast<size_t>(processorIn.getOutputFeed().capacity())),
      right(static_cast<size_t>(processorIn.getOutputFeed().capacity())), points(scopePoints, {0.0f, 0.0f})
{
    addAndMakeVisible(monoButton);
    monoButton.setClickingTogglesState(true);
    // Set without a notification, so that creating the view does not count as a click.
    monoButton.setToggleState(processor.isMonoCheckOn(), juce::dontSendNotification);
    monoButton.onClick = [this] { processor.setMonoCheck(monoButton.getToggleState()); };
    addAndMakeVisible(matchButton);
    setTitle("Stereo image");
    processor.getOutputFeed().setReading(true);
    startTimerHz(framesPerSecond);
}

StereoImageSegment::~StereoImageSegment()
{
    processor.getOutputFeed().setReading(false);
}

void StereoImageSegment::resized()
{
    monoButton.setBounds(monoArea);
    matchButton.setBounds(matchArea);
}

juce::Rectangle<int> StereoImageSegment::scopeArea() const noexcept
{
    return scopeRect;
}

juce::Rectangle<int> StereoImageSegment::scaleArea() const noexcept
{
    return scaleRect;
}

// Half the trough's height stays free at both ends, leaving 96 of 104 units. Values are clamped to
// -1 to 1: -1 maps to x 172, 0 to 220, 0.5 to 244 and 1 to 268.
float StereoImageSegment::troughX(double value) const noexcept
{
    const float inset = trough.getHeight() / 2.0f;
    const float span = trough.getWidth() - 2.0f * inset;
    return static_cast<float>(scaleRect.getX()) + trough.getX() + inset +
           span * static_cast<float>((juce::jlimit(-1.0, 1.0, value) + 1.0) / 2.0);
}

void StereoImageSegment::tick()
{
    // The rate is 0 until the processor has been prepared; 48000 is used until then.
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    if (rate != meterRate)
    {
        correlation.prepare(rate);
        meterRate = rate;
    }
    auto& feed = processor.getOutputFeed();
    const int n = feed.pop(left.data(), right.data(), static_cast<int>(left.size()));
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += static_cast<double>(left[static_cast<size_t>(i)]) * left[static_cast<size_t>(i)] +
                  static_cast<double>(right[static_cast<size_t>(i)]) * right[static_cast<size_t>(i)];
    // Compares the mean of left squared plus right squared per pair with the threshold. An empty,
    // too quiet or non-finite block counts as a frame without signal.
    const bool signal = n > 0 && energy > analysis::CorrelationMeter::silence * n && std::isfinite(energy);
    const bool wasShowing = hasSignal();
    framesWithoutSignal = signal ? 0 : juce::jmin(framesWithoutSignal + 1, restAfterFrames);
    if (!hasSignal())
    {
        // Runs on the change to rest alone, so an idle view asks for no redraws.
        if (wasShowing)
        {
            correlation.reset();
            std::fill(points.begin(), points.end(), analysis::ScopePoint{0.0f, 0.0f});
            repaint(scopeRect);
            repaint(scaleRect);
        }
        return;
    }
    correlation.add(left.data(), right.data(), n);
    // The latest pairs only: a frame holds more than the persistence shows.
    for (int i = juce::jmax(0, n - scopePoints); i < n; ++i)
    {
        // nextPoint is the slot to overwrite next and so holds the oldest pair; paintScope()
        // relies on this to tell ages apart.
        points[nextPoint] = analysis::scopePoint(left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]);
        nextPoint = (nextPoint + 1) % points.size();
    }
    float peak = 0.0f;
    for (const auto& p : points)
        peak = juce::jmax(peak, std::abs(p.x), std::abs(p.y));
    // A peak of 0.45 asks for a factor of 2. The floor of 0.9 / 8 = 0.1125 prevents a division by
    // zero and caps the factor at 8.
    const float wanted = 0.9f / juce::jmax(peak, 0.9f / maxScopeScale);
    // Covers 30% of the remaining distance per frame: from 1 towards 2 it goes 1.3, 1.51, 1.657.
    scopeScale += 0.3f * (wanted - scopeScale);
    repaint(scopeRect);
    repaint(scaleRect);
}

void StereoImageSegment::paint(juce::Graphics& g)
{
    editorassets::drawPicture(g, scopePicture, scopeRect.getX(), scopeRect.getY(), scopeRect.getWidth(),
                              scopeRect.getHeight());
    editorassets::drawPicture(g, scalePicture, scaleRect.getX(), scaleRect.getY(), scaleRect.getWidth(),
                              scaleRect.getHeight());
    if (!hasSignal())
        return;
    paintScope(g);
    paintCorrelation(g);
}

void StereoImageSegment::paintScope(juce::Graphics& g) const
{
    // The dots are set straight into a bitmap of the screen's device pixels (four ages, oldest
    // faintest), then drawn in one go: far cheaper than 2048 shapes.
    const double device = static_cast<double>(g.getInternalContext().getPhysicalPixelScaleFactor());
    // At a device factor of 1.5 the 72 units become 108 pixels. The bitmap is reused until this
    // size changes.
    const int side = juce::jmax(1, juce::roundToInt(scopeRect.getWidth() * device));
    if (dots.getWidth() != side)
        dots = juce::Image(juce::Image::ARGB, side, side, true);
    else
        dots.clear(dots.getBounds());
    {
        const juce::Image::BitmapData pixels(dots, juce::Image::BitmapData::writeOnly);
        const double centre = side / 2.0, reach = scopeRadius * scopeScale * device;
        const int margin = juce::roundToInt(5.0 * device);
        const size_t count = points.size(), quarter = count / 4;
        for (size_t age = 0; age < 4; ++age)
        {
            // Alpha runs 0.25, 0.5, 0.75, 1. Pixels are replaced, not blended, so the newest
            // quarter must come last to win over older dots.
            const auto colour = juce::Colour(pointColour).withAlpha(0.25f + 0.25f * static_cast<float>(age));
            const auto pixel = colour.getPixelARGB();
            for (size_t k = 0; k < quarter; ++k)
            {
                // Counting starts at the oldest point: with 2048 points, age 0 takes the first 512
                // from nextPoint and age 3 the newest 512.
                const auto& p = points[(nextPoint + age * quarter + k) % count];
                const int x = static_cast<int>(std::floor(centre + p.x * reach));
                const int y = static_cast<int>(std::floor(centre - p.y * reach));
                // Points outside the margin are dropped, not clamped; the test also keeps the raw
                // pixel write inside the bitmap.
                if (x >= margin && y >= margin && x < side - margin && y < side - margin)
                    *reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y)) = pixel;
            }
        }
    }
    // Scaling by 1 / device brings the bitmap back to 72 units, so its pixels match the screen's.
    g.drawImageTransformed(dots, juce::AffineTransform::scale(static_cast<float>(1.0 / device))
                                     .translated(static_cast<float>(scopeRect.getX()),
                                                 static_cast<float>(scopeRect.getY())));
}

void StereoImageSegment::paintCorrelation(juce::Graphics& g) const
{
    const double value = correlation.correlation();
    const float y = static_cast<float>(scaleRect.getY()) + trough.getY();
    const float zero = troughX(0.0), at = troughX(value);
    g.setColour(juce::Colour(value < 0.0 ? negativeColour : positiveColour));
    // The bar grows to either side of zero: for -0.5 it starts at x 195 and is 26 wide. The extra
    // unit at both ends keeps it visible at exactly 0.
    g.fillRoundedRectangle(juce::Rectangle<float>(juce::jmin(zero, at) - 1.0f, y + 1.5f, std::abs(at - zero) + 2.0f,
                                                  trough.getHeight() - 3.0f),
                           2.5f);
    const float held = troughX(correlation.lowestHeld());
    // Tested apart from the current value, so the marker can keep the negative colour while the
    // bar is positive.
    g.setColour(juce::Colour(correlation.lowestHeld() < 0.0 ? negativeColour : holdColour));
    g.fillRect(juce::Rectangle<float>(held - 1.0f, y - 1.0f, 2.0f, trough.getHeight() + 2.0f));
}

// Uses the same hasSignal() test as paint(), so text and picture agree on when there is a reading.
juce::String StereoImageSegment::readingsText() const
{
    if (!hasSignal())
        return "Correlation: no signal";
    return "Correlation " + juce::String(correlation.correlation(), 2) + ", lowest " +
           juce::String(correlation.lowestHeld(), 2);
}

// The component owns its accessibility handler, so the captured pointer stays valid for as long as
// the handler can ask.
std::unique_ptr<juce::AccessibilityHandler> StereoImageSegment::createAccessibilityHandler()
{
    return editorassets::readOnlyTextHandler(*this, juce::AccessibilityRole::group,
                                             [this] { return readingsText(); });
}
