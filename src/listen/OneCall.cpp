#include "Listen.h"

namespace quorbel::listen
{

ListenResult listen (const std::vector<Input>& inputs, const ListenOptions& options,
                     std::function<void (float)> progress, std::function<bool()> shouldStop,
                     const HearOptions& hearOptions)
{
    // The samples are copied only when a kind must change: 12 minutes of audio are 60 MB a file.
    std::vector<Input> chosen;
    if (! options.kinds.empty())
    {
        chosen = inputs;
        for (size_t i = 0; i < chosen.size() && i < options.kinds.size(); ++i)
            if (options.kinds[i] != Kind::Auto)
                chosen[i].kind = options.kinds[i];
    }
    std::string error;
    const auto heard = hear (options.kinds.empty() ? inputs : chosen, hearOptions, std::move (progress),
                             std::move (shouldStop), &error);
    if (heard != nullptr)
        return assemble (*heard, options);
    ListenResult failed;
    failed.error = error;
    failed.cancelled = error == "cancelled";
    return failed;
}

} // namespace quorbel::listen
