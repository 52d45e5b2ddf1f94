// brevane-describe: prints the effect description an AAX host would receive, as JSON.
#include "AaxDescription.h"

#include <iostream>
#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    aax::EffectDescription description;
    const int result = aax::describe(description);
    if (result != 0)
    {
        std::cerr << "brevane-describe: nothing to describe (error " << result << ")" << std::endl;
        return 1;
    }
    std::cout << juce::JSON::toString(aax::toJson(description)) << std::endl;
    return 0;
}
