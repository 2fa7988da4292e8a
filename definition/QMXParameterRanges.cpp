#include "definition/QMXParameterRanges.h"

#include <stdexcept>

namespace
{
using G = QMXMappingGroup;

// Each switch below lists the indexes per row; a duplicated case fails to compile and a missing
// index fails the constant evaluation of the tables, so every index has exactly one entry.

constexpr G groupOf (unsigned index)
{
    switch (index)
    {
        case 0: case 6: case 12: case 16: case 17: case 18: case 19: case 20: case 21:
        case 44: case 46: case 48: case 50: case 52: case 54: case 56: case 58: case 59:
            return G::unit;
        case 1: case 27: case 30: case 37: case 40:           return G::bipolarPercent;
        case 2: case 7: case 13:                               return G::doubleAmount;
        case 3: case 8:                                        return G::modeList;
        case 4: case 5: case 9: case 10: case 15: case 53: case 55:
            return G::percent;
        case 11: case 26: case 29: case 36: case 39:           return G::gain24;
        case 14:                                               return G::fourPositions;
        case 22: case 23: case 31: case 41: case 43:           return G::threePositions;
        case 24: case 32: case 33: case 34: case 42:           return G::trim18;
        case 25: case 28: case 35: case 38:                    return G::frequency;
        case 45: case 57:                                      return G::skewedPercent;
        case 47: case 49:                                      return G::speedFactor;
        case 51:                                               return G::degrees;
        case 60: case 61:                                      return G::gain30;
        default: throw std::logic_error ("parameter index without a mapping group");
    }
}

struct Limits
{
    float minimum, maximum;
};

constexpr Limits limitsOf (G group)
{
    switch (group)
    {
        case G::unit:           return { 0.0f, 1.0f };
        case G::bipolarPercent: return { -100.0f, 100.0f };
        case G::doubleAmount:   return { 0.0f, 200.0f };
        case G::modeList:       return { 0.0f, 31.0f };
        case G::percent:        return { 0.0f, 100.0f };
        case G::gain24:         return { -24.0f, 24.0f };
        case G::fourPositions:  return { 0.0f, 3.0f };
        case G::threePositions: return { 0.0f, 2.0f };
        case G::trim18:         return { -18.0f, 18.0f };
        case G::frequency:      return { 20.0f, 20000.0f };
        case G::skewedPercent:  return { 0.0f, 100.0f };
        case G::speedFactor:    return { 0.1f, 10.0f };
        case G::degrees:        return { 0.0f, 360.0f };
        case G::gain30:         return { -30.0f, 30.0f };
    }
    throw std::logic_error ("unknown mapping group");
}

constexpr float defaultOf (unsigned index)
{
    switch (index)
    {
        case 0: case 16: case 17: case 18: case 19: case 20: case 21:
        case 46: case 47: case 48: case 49: case 50: case 52: case 54: case 56:
            return 1.0f;
        case 2: case 7: case 15: case 55:  return 100.0f;
        case 14:                           return 2.0f;
        case 25: case 35:                  return 125.0f;
        case 28: case 38:                  return 4000.0f;
        case 33:                           return -6.0f;
        default:                           return 0.0f;
    }
}

struct StepRow
{
    QMXStepRatio fine, coarse, standard;
    bool finerBelowTen = false, decadeSteps = false, tenthStepsBelowOne = false, octaveSteps = false;
};

constexpr StepRow stepRowOf (unsigned index)
{
    switch (index)
    {
        case 0: case 3: case 6: case 8: case 12: case 14: case 16: case 17: case 18: case 19:
        case 20: case 21: case 22: case 23: case 31: case 41: case 43: case 44: case 46: case 48:
        case 50: case 52: case 54: case 56: case 58: case 59:
            return { { 1, 1 }, { 1, 1 }, { 1, 1 } };
        case 1: case 2: case 4: case 5: case 7: case 9: case 10: case 13: case 27: case 30:
        case 37: case 40: case 55:
            return { { 1, 1 }, { 10, 1 }, { 1, 1 } };
        case 15: case 45: case 53: case 57:
            return { { 1, 1 }, { 10, 1 }, { 1, 1 }, true };
        case 11: case 26: case 29: case 36: case 39: case 60: case 61:
            return { { 1, 10 }, { 3, 1 }, { 1, 2 } };
        case 24: case 32: case 33: case 34: case 42:
            return { { 1, 10 }, { 3, 2 }, { 1, 2 } };
        case 25: case 28: case 35: case 38:
            return { { 1, 1 }, { 1, 1 }, { 1, 1 }, false, true, true };
        case 47: case 49:
            return { { 1, 100 }, { 1, 10 }, { 1, 100 }, false, false, false, true };
        case 51:
            return { { 1, 1 }, { 15, 1 }, { 1, 1 } };
        default: throw std::logic_error ("parameter index without a step row");
    }
}

// First short id of each parameter, by index: the key written into preset URLs.
constexpr const char* shortIds[numParameterRanges] = {
    "power", "drv",   "tb",    "tbm",   "tbbi",   "tbn",  "tto",   "tp",     "tpm",   "tpbi",   // 0-9
    "tpn",   "og",    "om",    "oa",    "op",     "mix",  "tboo",  "tpoo",   "ooo",   "foo",    // 10-19
    "eoo",   "wroo",  "vumm",  "flp",   "ftl",    "ffl",  "frsl",  "fsl",    "ffh",   "frsh",   // 20-29
    "fsh",   "fls",   "ftrm",  "cal",   "etl",    "efl",  "ersl",  "esl",    "efh",   "ersh",   // 30-39
    "esh",   "eps",   "etrm",  "ap",    "hq",     "twa",  "twsal", "tsa",    "tsae",  "twsa",   // 40-49
    "twsae", "twsp",  "twspe", "twrnd", "twrnde", "twwd", "twwde", "trpl",   "trfr",  "trfl",   // 50-59
    "ppig",  "ppog"                                                                           // 60-61
};

constexpr std::array<QMXParameterRange, numParameterRanges> buildRanges()
{
    std::array<QMXParameterRange, numParameterRanges> rows {};
    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        const auto limits = limitsOf (groupOf (i));
        const auto steps = stepRowOf (i);
        if (defaultOf (i) < limits.minimum || defaultOf (i) > limits.maximum)
            throw std::logic_error ("parameter default outside its range");
        rows[i] = QMXParameterRange { static_cast<int32_t> (i),
                                      limits.minimum,
                                      limits.maximum,
                                      defaultOf (i),
                                      steps.fine,
                                      steps.coarse,
                                      steps.standard,
                                      steps.decadeSteps,
                                      0,
                                      steps.finerBelowTen,
                                      -1.0f,
                                      shortIds[i],
                                      steps.tenthStepsBelowOne,
                                      steps.octaveSteps,
                                      0 };
    }
    return rows;
}

constexpr std::array<QMXMappingGroup, numParameterRanges> buildGroups()
{
    std::array<QMXMappingGroup, numParameterRanges> groups {};
    for (unsigned i = 0; i < numParameterRanges; ++i)
        groups[i] = groupOf (i);
    return groups;
}
} // namespace

constexpr std::array<QMXParameterRange, numParameterRanges> parameterRanges = buildRanges();
constexpr std::array<QMXMappingGroup, numParameterRanges> parameterMappingGroups = buildGroups();
