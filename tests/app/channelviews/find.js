.pragma library
// The item below another, in the item tree and in popups' content, with that object name.

function named(item, name) {
    if (!item)
        return null
    if (item.objectName === name)
        return item
    var children = item.children || []
    for (var i = 0; i < children.length; ++i) {
        var found = named(children[i], name)
        if (found)
            return found
    }
    if (item.contentItem && item.contentItem !== item)
        return named(item.contentItem, name)
    return null
}
