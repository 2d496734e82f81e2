{@action
id=a1
target=form
origname=Run
name=Send
group=Mail
ui=<ui><form name="f"/><field name="x" source="f" caption="a > b"/><grid name="g"><text name="c"/></grid><ifgrid grid="g"><if expr="1" msg="m"/></ifgrid></ui>
description=d
@}
{@action id=a1
@}
