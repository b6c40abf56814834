frappe.setup.slides_settings = [
	{
		fields: [
			{
				fieldname: "language",
				
				reqd: 1,
			},
		],
	},
];

function language_from_boot() {
let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";
return session_language;
}
