::join::
( LTrim RTrim0 Join`s Comments `
    first line ; gone
  second `n line	
)
::block::
{
line one
line two
}
:*0?0C1K10SIP5:opts::text
