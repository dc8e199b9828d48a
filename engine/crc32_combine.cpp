#include "engine/crc32_combine.h"

namespace NEngine {
namespace {

// Polynomials modulo the CRC polynomial, bit-reflected as the CRC keeps
// them: bit 31 is the coefficient of x^0.
constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr uint32_t kOne = 0x80000000u;

uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = kOne; bit != 0; bit >>= 1) {
    if (a & bit)
      product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b *= x
  }
  return product;
}

// x^(8 * length) modulo the polynomial: appending `length` zero bytes to a
// message multiplies its (non-inverted) CRC by this.
uint32_t ShiftForBytes(uint64_t length) {
  uint32_t power = kOne >> 8;  // x^8, one byte
  uint32_t result = kOne;
  for (; length != 0; length >>= 1) {
    if (length & 1)
      result = MultiplyModP(result, power);
    power = MultiplyModP(power, power);
  }
  return result;
}

}  // namespace

// The inversions before and after each CRC cancel out, so the finished
// values combine directly: crc(A B) = crc(A) * x^(8|B|) + crc(B).
uint32_t Crc32Combine(uint32_t crcFirst, uint32_t crcSecond, uint64_t secondLength) {
  return MultiplyModP(ShiftForBytes(secondLength), crcFirst) ^ crcSecond;
}

}  // namespace NEngine
