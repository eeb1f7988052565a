#pragma once

#include "common/plugin/HostParameters.h"

// A parameter that tells the host that changing it changes other parameters: with the
// channels linked, the delay engine copies one side's time settings to the other.
template <typename Base>
class MetaParameter : public Base
{
public:
    using Base::Base;

    bool isMetaParameter() const override { return true; }
};

using MetaParameterFloat = MetaParameter<FloatParameter>;
using MetaParameterChoice = MetaParameter<ChoiceParameter>;
using MetaParameterBool = MetaParameter<BoolParameter>;
