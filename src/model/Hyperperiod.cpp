/*
 * Multiplies the hyperperiod by period over their gcd: 12 and 8 give step 2, so 24.
 */
#include "model/Hyperperiod.h"

#include <climits>
#include <numeric>

long long hyperperiodWith(long long hyperperiod, int period) {
  long long step = period / std::gcd(hyperperiod, static_cast<long long>(period));
  if (hyperperiod > LLONG_MAX / step) return -1;
  return hyperperiod * step;
}
