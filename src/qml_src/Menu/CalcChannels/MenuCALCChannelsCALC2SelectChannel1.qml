// Input 1 of CALC-2.
CalcInputPage {
    calcIndex: 1
    slot: 0
}
