#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace zevo {

// Owning list base for lists that act when an item leaves (the experiment's channel profiles).
// Delete removes and frees one item; a subclass overrides it to do its own work first and then
// calls this version. Clear goes through Delete item by item.
template <class T>
class TBaseList {
public:
    TBaseList() = default;
    TBaseList(const TBaseList&) = delete;
    TBaseList& operator=(const TBaseList&) = delete;
    // A subclass that needs its Delete to run for every item clears in its own destructor: by the
    // time this one runs the subclass is gone, so what is left is only freed here.
    virtual ~TBaseList() = default;

    // Does nothing outside 0..Count()-1.
    virtual void Delete(int index)
    {
        if (index < 0 || index >= Count()) return;
        FList.erase(FList.begin() + index);
    }

    // Deletes item 0 until the list is empty. Stops if a Delete leaves the count unchanged, so a
    // subclass that forgets to remove cannot hang the caller.
    virtual void Clear()
    {
        while (Count() != 0) {
            const int before = Count();
            Delete(0);
            if (Count() >= before) break;
        }
    }

    int Count() const { return static_cast<int>(FList.size()); }
    // nullptr outside 0..Count()-1.
    T* Items(int index) const
    {
        return index >= 0 && index < Count() ? FList[static_cast<std::size_t>(index)].get() : nullptr;
    }
    // Returns the new item's index; -1 for a null item, which is not listed.
    int Add(std::unique_ptr<T> item)
    {
        if (!item) return -1;
        FList.push_back(std::move(item));
        return Count() - 1;
    }

protected:
    std::vector<std::unique_ptr<T>> FList;
};

}  // namespace zevo
