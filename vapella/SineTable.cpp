/*
 * Builds one period of the sine on the first call into a function-local static, then hands out its
 * data for the process's lifetime.
 */
#include "vapella/SineTable.h"

#include <cmath>
#include <vector>

namespace vapella
{

const double* sineTable()
{
    static const std::vector<double> table = []
    {
        std::vector<double> values ((size_t) sineTableSize);

        for (int i = 0; i < sineTableSize; ++i)
            values[(size_t) i] = std::sin (2.0 * M_PI * i / sineTableSize);

        return values;
    }();

    return table.data();
}

} // namespace vapella
