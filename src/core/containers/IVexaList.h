#pragma once

namespace VexaCore {

// Read view of a list. Indexes run 0 .. Count() - 1; there is no bounds check.
template <class T>
class IVexaList
{
public:
    virtual T& At(int index) = 0;
    virtual const T& At(int index) const = 0;
    virtual T Get(int index) const = 0;
    virtual int Count() const = 0;

protected:
    ~IVexaList() = default;
};

} // namespace VexaCore
