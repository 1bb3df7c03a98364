// Input 2 of CALC-1.
CalcInputPage {
    calcIndex: 0
    slot: 1
}
