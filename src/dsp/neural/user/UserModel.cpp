#include "UserModel.h"

namespace Vantor::UserModels
{
std::string ModelInfo::gear() const
{
    if (gearMake.empty() || gearModel.empty())
        return gearMake + gearModel;
    return gearMake + " " + gearModel;
}

std::string ModelInfo::architectureName() const
{
    switch (kind)
    {
        case Kind::namWaveNet: return "WaveNet";
        case Kind::namLstm: return "LSTM";
        case Kind::vantorLstm: return "Vantor LSTM";
    }
    return {};
}

UserModel::UserModel (ModelInfo modelInfo, std::unique_ptr<WaveNetModel> network)
    : info (std::move (modelInfo)), waveNet (std::move (network))
{
}

UserModel::UserModel (ModelInfo modelInfo, std::unique_ptr<LstmModel> network)
    : info (std::move (modelInfo)), lstm (std::move (network))
{
}

void UserModel::process (const float* input, float* output, int count, float conditioning) noexcept
{
    if (waveNet != nullptr)
        waveNet->process (input, output, count);
    else
        lstm->process (input, output, count, conditioning);
}

void UserModel::reset() noexcept
{
    if (waveNet != nullptr)
        waveNet->reset();
    else
        lstm->reset();
}

std::unique_ptr<UserModel> UserModel::clone() const
{
    if (waveNet != nullptr)
        return std::make_unique<UserModel> (info, std::make_unique<WaveNetModel> (*waveNet));
    return std::make_unique<UserModel> (info, std::make_unique<LstmModel> (*lstm));
}

KernelChoice UserModel::getKernel() const noexcept
{
    return waveNet != nullptr ? waveNet->getKernel() : lstm->getKernel();
}
} // namespace Vantor::UserModels
