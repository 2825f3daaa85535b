#include "record/codec.hpp"

namespace korvane::record {

std::string DecodeError::text() const {
    switch (kind) {
        case Kind::EndOfData: return "unexpected end of data";
        case Kind::BadOptionTag: return "invalid option tag " + std::to_string(value);
        case Kind::BadBool: return "invalid bool byte " + std::to_string(value);
        case Kind::BadUtf8: return "invalid UTF-8 in text";
        case Kind::BadVariant:
            return "variant index " + std::to_string(value) + " out of range 0.." + std::to_string(range);
    }
    return "decode error";
}

}  // namespace korvane::record
