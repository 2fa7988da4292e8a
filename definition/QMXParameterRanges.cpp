#include "definition/QMXParameterRanges.h"

#include "definition/QMXParameterIdentity.h"

#include <iterator>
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

// The limits each mapping group's formula maps onto; every parameter of the group must have them.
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

// The step rules the parameter records do not carry: decade steps and tenth steps below one for
// the frequencies, power-of-two steps for the speed factors.
struct ExtraSteps
{
    bool decadeSteps = false, tenthStepsBelowOne = false, octaveSteps = false;
};

constexpr ExtraSteps extraStepsOf (unsigned index)
{
    switch (index)
    {
        case 25: case 28: case 35: case 38: return { true, true, false };
        case 47: case 49:                   return { false, false, true };
        default:                            return {};
    }
}

// Computed from the identity rows, the one place the limits, defaults, steps and short ids are
// written. A row out of index order, a default outside its limits or limits other than the mapping
// group's fail the constant evaluation, so the build stops.
constexpr std::array<QMXParameterRange, numParameterRanges> buildRanges()
{
    static_assert (std::size (QMXParameterIdentity::rows) == numParameterRanges, "one identity row per parameter");
    std::array<QMXParameterRange, numParameterRanges> ranges {};
    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        const auto& row = QMXParameterIdentity::rows[i];
        if (row.index != static_cast<int> (i))
            throw std::logic_error ("identity rows out of index order");
        const auto limits = limitsOf (groupOf (i));
        if (row.minValue != limits.minimum || row.maxValue != limits.maximum)
            throw std::logic_error ("parameter limits differ from its mapping group's");
        if (row.defaultValue < row.minValue || row.defaultValue > row.maxValue)
            throw std::logic_error ("parameter default outside its range");
        if (row.shortIds.size() == 0)
            throw std::logic_error ("parameter without a short id");
        const auto extra = extraStepsOf (i);
        ranges[i] = QMXParameterRange { static_cast<int32_t> (i),
                                        row.minValue,
                                        row.maxValue,
                                        row.defaultValue,
                                        row.fine,
                                        row.coarse,
                                        row.standard,
                                        extra.decadeSteps,
                                        0,
                                        row.finerBelowTen,
                                        -1.0f,
                                        *row.shortIds.begin(),
                                        extra.tenthStepsBelowOne,
                                        extra.octaveSteps,
                                        0 };
    }
    return ranges;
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
