/*
 * Keeps vector objects in a list where a handle is the object's index, together with a painting
 * order and a selection, both made of handles. remove renumbers both lists, so every handle in
 * them still names the same object. Handle -1 goes to m_next, the template that add() copies and
 * then resets. assign replaces everything, but only when the painting order is a permutation of
 * the handles.
 */
#include "image/vectorobject.h"

#include <algorithm>
#include <cstdlib>

namespace moheng {

// Example: left 10 and width -4 give x 6 and width 4.
QRect VectorObject::rect() const {
    return QRect(std::min(left, left + width), std::min(top, top + height), std::abs(width),
                 std::abs(height));
}

// One shared default object, so at() can return a reference even for an unknown handle.
const VectorObject &VectorObjectList::defaults() {
    static const VectorObject object;
    return object;
}

const VectorObject &VectorObjectList::at(int handle) const {
    if (handle == -1)
        return m_next;
    return isHandle(handle) ? m_objects[handle] : defaults();
}

VectorObject *VectorObjectList::edit(int handle) {
    if (handle == -1)
        return &m_next;
    return isHandle(handle) ? &m_objects[handle] : nullptr;
}

int VectorObjectList::add() {
    const int handle = add(m_next);
    m_next = VectorObject();
    return handle;
}

int VectorObjectList::add(const VectorObject &object) {
    m_objects.append(object);
    // The new handle goes at the end of the painting order, which is the front.
    m_zOrder.append(count() - 1);
    return count() - 1;
}

// Example: with painting order [2, 0, 1], removing handle 0 gives [2, 1], which is renumbered to
// [1, 0].
void VectorObjectList::remove(int handle) {
    if (!isHandle(handle))
        return;
    m_objects.removeAt(handle);
    auto renumber = [handle](QList<int> &handles) {
        handles.removeAll(handle);
        for (int &h : handles)
            if (h > handle)
                --h;
    };
    renumber(m_zOrder);
    renumber(m_selection);
}

void VectorObjectList::clear() {
    m_objects.clear();
    m_zOrder.clear();
    m_selection.clear();
}

// Fails on a size mismatch, an out-of-range handle or a repeated handle. The selection is cleared
// because its old handles no longer mean anything.
bool VectorObjectList::assign(const QList<VectorObject> &objects, const QList<int> &zOrder) {
    if (zOrder.size() != objects.size())
        return false;
    QList<bool> seen(objects.size(), false);
    for (int h : zOrder) {
        if (h < 0 || h >= objects.size() || seen[h])
            return false;
        seen[h] = true;
    }
    m_objects = objects;
    m_zOrder = zOrder;
    m_selection.clear();
    return true;
}

// Returns the first match. -1, for no match, is also the handle of the next object, so at() on the
// result reads m_next.
int VectorObjectList::findByName(const QString &name) const {
    for (int h = 0; h < count(); ++h)
        if (m_objects[h].name == name)
            return h;
    return -1;
}

void VectorObjectList::bringToFront(int handle, int reference) {
    if (!isHandle(handle) || handle == reference)
        return;
    m_zOrder.removeAll(handle);
    // The handle is already removed, so indexOf sees the shifted list. Example: in [0, 1, 2, 3],
    // moving 0 in front of 2 gives [1, 2, 3], 2 at index 1, so 0 is inserted at 2: [1, 2, 0, 3].
    const int at = isHandle(reference) ? int(m_zOrder.indexOf(reference)) + 1 : int(m_zOrder.size());
    m_zOrder.insert(at, handle);
}

void VectorObjectList::sendToBack(int handle, int reference) {
    if (!isHandle(handle) || handle == reference)
        return;
    m_zOrder.removeAll(handle);
    const int at = isHandle(reference) ? int(m_zOrder.indexOf(reference)) : 0;
    m_zOrder.insert(at, handle);
}

// Returns whether the selection changed. Without keepOthers, the handle replaces the whole
// selection.
bool VectorObjectList::select(int handle, bool keepOthers) {
    if (!isHandle(handle))
        return false;
    if (!keepOthers && m_selection.size() == 1 && m_selection.first() == handle)
        return false;
    if (keepOthers && m_selection.contains(handle))
        return false;
    if (!keepOthers)
        m_selection.clear();
    m_selection.append(handle);
    return true;
}

bool VectorObjectList::unselect(int handle) {
    return m_selection.removeAll(handle) > 0;
}

bool VectorObjectList::unselectAll() {
    if (m_selection.isEmpty())
        return false;
    m_selection.clear();
    return true;
}

} // namespace moheng
