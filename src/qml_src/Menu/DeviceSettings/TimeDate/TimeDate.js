.pragma library
// What the time and date fields accept, checked on the field's text with its blanks (" ") for
// places not yet typed: a blank stands for any digit that can still make the text valid.

function fits(pattern, text) {
    if (pattern.length !== text.length)
        return false
    for (var i = 0; i < text.length; ++i) {
        if (text[i] !== " " && text[i] !== pattern[i])
            return false
    }
    return true
}

function two(n) {
    return (n < 10 ? "0" : "") + n
}

function anyNumber(from, to, text) {
    for (var n = from; n <= to; ++n) {
        if (fits(two(n), text))
            return true
    }
    return false
}

// "hh:mm", hours 00 to 23 and minutes 00 to 59; on the 12-hour clock "hh:mm am" or "hh:mm pm",
// hours 01 to 12.
function timeAllowed(text, twelveHours) {
    if (twelveHours) {
        var marker = text.substr(6)
        return text.length === 8 && text[2] === ":" && text[5] === " "
            && anyNumber(1, 12, text.substr(0, 2)) && anyNumber(0, 59, text.substr(3, 2))
            && (fits("am", marker) || fits("pm", marker))
    }
    return text.length === 5 && text[2] === ":" && anyNumber(0, 23, text.substr(0, 2))
        && anyNumber(0, 59, text.substr(3, 2))
}

// The time as shown ("hh:mm", or "hh:mm am" / "hh:mm pm" on the 12-hour clock) as "hh:mm" of the
// 24-hour clock: 12:xx am is 00:xx, 12:xx pm stays 12:xx. "" for a text of neither form.
function to24Hours(text) {
    var m = /^([0-9]{2}):([0-9]{2})(?:\s*([ap])m)?$/i.exec(text)
    if (!m)
        return ""
    var hours = parseInt(m[1], 10)
    if (m[3] !== undefined)
        hours = hours % 12 + (m[3].toLowerCase() === "p" ? 12 : 0)
    return two(hours) + ":" + m[2]
}

// The time as shown in either form as "hh:mm am" or "hh:mm pm": 00:xx is 12:xx am, 12:xx is
// 12:xx pm. "" for a text of neither form.
function to12Hours(text) {
    var time = to24Hours(text)
    if (time === "")
        return ""
    var hours = parseInt(time.substr(0, 2), 10)
    return two(hours % 12 === 0 ? 12 : hours % 12) + time.substr(2) + (hours < 12 ? " am" : " pm")
}

var monthDays = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]

// "dd.MM.yyyy" (dateFormat 0) or "MM.dd.yyyy" (1); days by month (29 in February), years 2000
// to 2999.
function dateAllowed(text, dateFormat) {
    if (text.length !== 10 || text[2] !== "." || text[5] !== ".")
        return false
    var dayText = dateFormat === 1 ? text.substr(3, 2) : text.substr(0, 2)
    var monthText = dateFormat === 1 ? text.substr(0, 2) : text.substr(3, 2)
    var dayAndMonth = false
    for (var m = 1; m <= 12 && !dayAndMonth; ++m) {
        if (fits(two(m), monthText) && anyNumber(1, monthDays[m - 1], dayText))
            dayAndMonth = true
    }
    var year = text.substr(6, 4)
    if (!dayAndMonth || !(year[0] === "2" || year[0] === " ") || !/^[0-9 ]{3}$/.test(year.substr(1)))
        return false
    if (!complete(text))
        return true
    // Once complete the date must exist: 29 February only in leap years.
    var day = parseInt(dayText, 10), month = parseInt(monthText, 10), y = parseInt(year, 10)
    var leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0
    return !(month === 2 && day === 29 && !leap)
}

function complete(text) {
    return text.indexOf(" ") < 0
}
